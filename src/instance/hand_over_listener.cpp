#include "instance/hand_over_listener.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/text.h"
#include "instance/instance_token.h"
#include "instance/single_instance.h"

namespace tavi {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view ACCEPTED_REPLY = "OK\n";
// Connections accepted in one turn before the open ones are read again.
constexpr size_t ACCEPTS_PER_TURN = 16;

struct Connection {
    platform::TcpStream stream;
    Clock::time_point deadline;
    std::string received;
};

enum class LineState { Waiting, Complete, Dropped };

class HandOverListener {
public:
    HandOverListener(platform::TcpListener listener, const std::string& token, EventLoopProxy& proxy,
                     const ListenerTimeouts& timeouts, const ListenerLimits& limits)
        : listener_(std::move(listener)), token_(token), proxy_(proxy), timeouts_(timeouts), limits_(limits) {}

    [[noreturn]] void run() {
        for (;;) turn();
    }

private:
    void turn() {
        const Clock::time_point now = Clock::now();
        const bool accepting = now >= accept_again_;
        std::vector<const platform::TcpStream*> streams;
        streams.reserve(connections_.size());
        for (const Connection& c : connections_) streams.push_back(&c.stream);

        const auto ready =
            platform::wait_readable(accepting ? &listener_ : nullptr, streams, wait_time(now, accepting));
        if (!ready) {
            // The wait itself failed (out of memory, say): pause as after a failed accept.
            back_off(Clock::now());
            std::this_thread::sleep_until(accept_again_);
            return;
        }
        // Served from the back so that removing one keeps the indices of those before it.
        for (size_t i = connections_.size(); i-- > 0;) {
            if (ready->streams[i] && read_and_serve(connections_[i]) != LineState::Waiting) {
                connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        drop_expired(Clock::now());
        if (ready->listener) accept_pending();
    }

    // A connection past its deadline is read once more before it is dropped: a line that has
    // arrived is served even when this thread got no time to read it earlier, as on a loaded
    // machine. An idle or dripping peer has no line and goes.
    void drop_expired(Clock::time_point now) {
        std::erase_if(connections_, [&](Connection& c) {
            if (c.deadline > now) return false;
            (void)read_and_serve(c);
            return true;
        });
    }

    // Until the nearest deadline, or the end of a back-off; no limit when neither is pending.
    std::chrono::milliseconds wait_time(Clock::time_point now, bool accepting) const {
        std::optional<Clock::time_point> until;
        for (const Connection& c : connections_) until = std::min(until.value_or(c.deadline), c.deadline);
        if (!accepting) until = std::min(until.value_or(accept_again_), accept_again_);
        if (!until) return std::chrono::milliseconds(-1);
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(*until - now), std::chrono::milliseconds(0));
    }

    void accept_pending() {
        for (size_t accepted = 0; accepted < ACCEPTS_PER_TURN; ++accepted) {
            auto stream = listener_.accept_nowait();
            if (!stream) {
                back_off(Clock::now());
                return;
            }
            if (!*stream) return;
            back_off_ = std::chrono::milliseconds(0);
            if (connections_.size() >= limits_.connections) drop_nearest_deadline();
            connections_.push_back(Connection{std::move(**stream), Clock::now() + timeouts_.line, {}});
            // A hand-over sends its line with the connection; it is often there already.
            if (read_and_serve(connections_.back()) != LineState::Waiting) connections_.pop_back();
        }
    }

    void back_off(Clock::time_point now) {
        back_off_ = back_off_.count() == 0 ? limits_.first_back_off : std::min(back_off_ * 2, limits_.longest_back_off);
        accept_again_ = now + back_off_;
    }

    void drop_nearest_deadline() {
        const auto earlier = [](const Connection& a, const Connection& b) { return a.deadline < b.deadline; };
        const auto nearest = std::min_element(connections_.begin(), connections_.end(), earlier);
        if (nearest == connections_.end()) return;
        (void)read_and_serve(*nearest);  // as at its deadline
        connections_.erase(nearest);
    }

    // Reads what has arrived; once the line is complete (line feed or the peer's close), serves it.
    LineState read_and_serve(Connection& connection) {
        char chunk[4096];
        for (;;) {
            const size_t room = REQUEST_LINE_LIMIT - connection.received.size();
            const auto got = connection.stream.receive_nowait(chunk, std::min(sizeof chunk, room));
            if (!got) return LineState::Dropped;
            if (!*got) return LineState::Waiting;
            if (**got == 0) {
                serve(connection);
                return LineState::Complete;
            }
            const size_t before = connection.received.size();
            connection.received.append(chunk, **got);
            const size_t feed = connection.received.find('\n', before);
            if (feed != std::string::npos) {
                connection.received.resize(feed + 1);
                serve(connection);
                return LineState::Complete;
            }
            // The limit reached without a line feed: no request is that long.
            if (connection.received.size() >= REQUEST_LINE_LIMIT) return LineState::Dropped;
        }
    }

    void serve(Connection& connection) {
        const std::string& line = connection.received;
        if (line.empty() || !text::is_valid_utf8(line)) return;
        const auto request = parse_hand_over_request(line);
        if (!request || !tokens_equal(request->token, token_)) return;
        // A fresh connection's send buffer takes three bytes at once; a failure is ignored.
        (void)connection.stream.write_all(ACCEPTED_REPLY);
        proxy_.post_app_event(ShowWindow{request->link});
    }

    platform::TcpListener listener_;
    const std::string token_;
    EventLoopProxy& proxy_;
    const ListenerTimeouts timeouts_;
    const ListenerLimits limits_;
    std::vector<Connection> connections_;
    std::chrono::milliseconds back_off_{0};
    Clock::time_point accept_again_{};
};

}  // namespace

void run_hand_over_listener(platform::TcpListener listener, const std::string& token, EventLoopProxy& proxy,
                            const ListenerTimeouts& timeouts, const ListenerLimits& limits) {
    HandOverListener(std::move(listener), token, proxy, timeouts, limits).run();
}

}  // namespace tavi
