#include "instance/single_instance.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "common/text.h"
#include "instance/instance_token.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/foreground.h"
#include "platform/tcp.h"
#include "platform/thread.h"
#include "state/state_file.h"

namespace tavi {
namespace {

constexpr std::string_view REQUEST_PREFIX = "AUTH ";
// The reply is one short line; anything longer is not "OK" either.
constexpr size_t REPLY_LINE_LIMIT = 1024;

// The pauses between connect attempts: short at first, since a full queue drains within
// milliseconds, then longer.
constexpr std::chrono::milliseconds FIRST_CONNECT_PAUSE{10};
constexpr std::chrono::milliseconds LONGEST_CONNECT_PAUSE{160};

using Clock = std::chrono::steady_clock;

// How one exchange on a connection ended: accepted; failed (another reply, or the socket unusable);
// or closed before any reply, which is worth another attempt.
enum class Exchange { Accepted, Failed, Unanswered };

Result<platform::TcpStream> connect_until(Clock::time_point deadline, uint16_t port, const HandOverTimeouts& timeouts,
                                          std::chrono::milliseconds& pause) {
    for (;;) {
        auto stream = platform::TcpStream::connect_loopback(port, timeouts.connect);
        if (stream || Clock::now() + pause >= deadline) return stream;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, LONGEST_CONNECT_PAUSE);
    }
}

// Sends the request and reads the reply. The reply is awaited until the deadline, and at least
// the read time-out: a loaded machine may give the running client no time for a while, and a
// launch that stopped waiting would go on as a second client although its link arrives.
Exchange exchange(platform::TcpStream& stream, std::string_view request, Clock::time_point deadline,
                  const HandOverTimeouts& timeouts) {
    const auto until_deadline = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (!stream.set_timeouts(std::max(timeouts.read, until_deadline), timeouts.write)) return Exchange::Failed;
    // Closed or reset before a reply: the listener refused the line, or dropped the connection
    // before it read the line (its deadline or its limit of open connections), so nothing was
    // handed over; an accepted line is answered before the close. A read that timed out ended
    // at the deadline, where no new attempt is made.
    if (!stream.write_all(request)) return Exchange::Unanswered;
    const auto reply = stream.read_line(REPLY_LINE_LIMIT);
    if (!reply || reply->empty()) return Exchange::Unanswered;
    if (!text::is_valid_utf8(*reply) || text::trim(*reply) != "OK") return Exchange::Failed;
    return Exchange::Accepted;
}

std::string_view strip_line_ending(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<InstanceRendezvous> parse_instance_file(std::string_view content) {
    const std::string_view trimmed = text::trim(content);
    const size_t space = trimmed.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto port = text::parse_u32(trimmed.substr(0, space));
    if (!port || *port > 65535) return std::nullopt;
    const std::string_view token = text::trim(trimmed.substr(space + 1));
    if (token.empty()) return std::nullopt;
    return InstanceRendezvous{static_cast<uint16_t>(*port), std::string(token)};
}

HandOverLine hand_over_request(std::string_view token, const std::optional<std::string>& link) {
    std::string sendable;
    if (link) {
        for (const char c : text::utf8_lossy(*link)) {
            if (c != '\r' && c != '\n') sendable.push_back(c);
        }
    }
    const auto line = [&](std::string_view link_text) {
        std::string request(REQUEST_PREFIX);
        request.append(token);
        request.push_back(' ');
        request.append(link_text);
        request.push_back('\n');
        return request;
    };
    std::string request = line(sendable);
    if (request.size() <= REQUEST_LINE_LIMIT) return {std::move(request), false};
    return {line(""), true};
}

std::optional<HandOverRequest> parse_hand_over_request(std::string_view line) {
    line = strip_line_ending(line);
    if (!line.starts_with(REQUEST_PREFIX)) return std::nullopt;
    const std::string_view rest = line.substr(REQUEST_PREFIX.size());
    const size_t space = rest.find(' ');
    if (space == std::string_view::npos) return HandOverRequest{std::string(rest), std::nullopt};
    const std::string_view link = text::trim(rest.substr(space + 1));
    return HandOverRequest{std::string(rest.substr(0, space)),
                           link.empty() ? std::nullopt : std::optional<std::string>(link)};
}

bool try_hand_over(const std::optional<std::string>& link, const HandOverTimeouts& timeouts) {
    const auto content = read_state_file(INSTANCE_FILE);
    if (!content) return false;
    const auto rendezvous = parse_instance_file(*content);
    if (!rendezvous) return false;
    const HandOverLine request = hand_over_request(rendezvous->token, link);
    const Clock::time_point deadline = Clock::now() + timeouts.deadline;
    std::chrono::milliseconds pause = FIRST_CONNECT_PAUSE;
    for (bool first = true;; first = false) {
        auto stream = connect_until(deadline, rendezvous->port, timeouts, pause);
        if (!stream) return false;
        if (first && request.link_dropped) {
            append_log("hand-over without its link: longer than " + std::to_string(REQUEST_LINE_LIMIT) + " bytes");
        }
        // The running client brings its window to the front on the hand-over; only the
        // foreground process (this launch, started by the user) can let it.
        platform::allow_foreground_hand_off();
        const Exchange outcome = exchange(*stream, request.text, deadline, timeouts);
        if (outcome != Exchange::Unanswered) return outcome == Exchange::Accepted;
        if (Clock::now() + pause >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, LONGEST_CONNECT_PAUSE);
    }
}

std::optional<std::string> start_single_instance_service(ProxyRef proxy, const ListenerTimeouts& timeouts) {
    auto listener = platform::TcpListener::bind_loopback();
    if (!listener) return std::nullopt;
    const auto port = listener->port();
    if (!port) return std::nullopt;
    const Result<std::string> token = make_instance_token();
    if (!token) return std::nullopt;
    (void)write_state_file(INSTANCE_FILE, std::to_string(*port) + " " + *token + "\n");
    spawn_detached_thread(
        [listener = std::move(*listener), token = *token, proxy = std::move(proxy), timeouts]() mutable {
            run_hand_over_listener(std::move(listener), token, *proxy, timeouts);
        });
    return *token;
}

void remove_instance_file(const std::optional<std::string>& token) {
    if (!token) return;
    const auto content = read_state_file(INSTANCE_FILE);
    if (!content || content->find(*token) == std::string::npos) return;
    (void)platform::remove_file(state_file_path(INSTANCE_FILE));
}

}  // namespace tavi
