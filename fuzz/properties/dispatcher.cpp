// The bridge message dispatcher behind its sender rule. The first byte of the input picks the
// sender (frame, document source, whether the picker is showing, the document's address); the
// rest is the message. A sender the rule refuses changes nothing at all; a heard message posts
// only what its grammar allows, and a connect message navigates only to an address with a host.

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/url_authority.h"
#include "properties/properties.h"
#include "shell/dispatcher.h"

namespace tavi::fuzz {
namespace {

class CountingProxy : public EventLoopProxy {
public:
    void post_app_event(AppEvent event) override {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<AppEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<AppEvent> events_;
};

constexpr std::string_view TRUSTED_ORIGIN = "https://chat.example";

struct Sender {
    std::string_view document_url;
    bool same_origin_as_trusted;  // what the rule must find, written out here rather than computed
};

constexpr std::array<Sender, 8> SENDERS{{
    {"https://chat.example/room", true},
    {"https://chat.example:443/", true},
    {"HTTPS://CHAT.EXAMPLE", true},
    {"https://evil.example/", false},
    {"http://chat.example/", false},
    {"about:blank", false},
    {"", false},
    {"https://chat.example.evil.example/", false},
}};

BridgeEnv bridge_env(const std::shared_ptr<CountingProxy>& proxy, const ViewTrustRef& trust,
                     const std::shared_ptr<int>& opened, const std::shared_ptr<int>& login_switched) {
    auto update_state = std::make_shared<UpdateState>();
    update_state->busy = true;  // update:check and update:install are then ignored: no threads here
    return BridgeEnv{
        .proxy = proxy,
        .update_state = update_state,
        .push_to_talk = std::make_shared<PushToTalkState>(),
        .view_trust = trust,
        .updater = UpdaterEnv{
            .settings = Settings{.default_server_url = "https://default.example",
                                 .mirror_host = "m.example",
                                 .primary_address = "192.0.2.1"},
            .run_transfer_tool = [](const std::vector<std::string>&, const platform::OutputLimit&)
                -> Result<platform::ProcessOutput> { return failure("no transfer tool"); },
            .sleep = [](std::chrono::nanoseconds) {},
            .unix_seconds = [] { return uint64_t{1700000000}; },
            .executable_path = []() -> Result<std::string> { return failure("no executable"); },
            .start_program = [](const std::string&, const std::vector<std::string>&,
                                const std::optional<std::string>&) -> Status { return failure("no start"); }},
        .manifest_url_override = std::nullopt,
        .open_link = [opened](std::string_view) { ++*opened; },
        .start_at_login = StartAtLoginSwitch{.query = [] { return false; },
                                             .set =
                                                 [login_switched](bool on) {
                                                     ++*login_switched;
                                                     return on;
                                                 }},
    };
}

// A capture request is answered from a thread of its own that holds a copy of the proxy until it
// has posted; once every copy beyond the `holders` before the message is gone, those threads have
// freed all they made, so the input's allocations, and a leak report after it, no longer depend
// on when the threads run.
void wait_for_reply_threads(const std::shared_ptr<CountingProxy>& proxy, long holders) {
    while (proxy.use_count() > holders) std::this_thread::yield();
}

}  // namespace

std::string check_dispatcher(std::string_view input) {
    if (input.empty()) return {};
    const auto selector = static_cast<unsigned char>(input.front());
    const std::string_view body = input.substr(1);
    const bool top_level = selector & 1;
    const bool html_string = selector & 2;
    const bool showing_picker = selector & 4;
    const Sender& sender = SENDERS[(selector >> 3) % SENDERS.size()];

    auto proxy = std::make_shared<CountingProxy>();
    auto trust = std::make_shared<ViewTrust>();
    trust->showing_picker = showing_picker;
    trust->trusted_origin = std::string(TRUSTED_ORIGIN);
    auto opened = std::make_shared<int>(0);
    auto login_switched = std::make_shared<int>(0);
    BridgeEnv env = bridge_env(proxy, trust, opened, login_switched);
    const PushToTalkStateRef push_to_talk = env.push_to_talk;
    const UpdateStateRef update_state = env.update_state;
    BridgeDispatcher dispatcher(std::move(env));

    const PostedMessage message{.body = std::string(body),
                                .document_url = std::string(sender.document_url),
                                .frame = top_level ? FrameKind::TopLevel : FrameKind::Nested,
                                .source = html_string ? DocumentSource::HtmlString : DocumentSource::Navigation};
    const bool heard = top_level && (html_string ? showing_picker : sender.same_origin_as_trusted);
    if (is_trusted_sender(*trust, message) != heard) return "the sender rule decided otherwise than written";

    const bool request = body.starts_with("req:");
    const long holders_before = proxy.use_count();
    dispatcher.on_posted_message(message);
    wait_for_reply_threads(proxy, holders_before);

    const auto events = proxy->events();
    const uint32_t changes = push_to_talk->change_counter.load();
    if (!heard) {
        if (!events.empty() || changes != 0 || *opened != 0 || *login_switched != 0) {
            return "a refused sender changed something";
        }
        return {};
    }
    if (changes != (body.starts_with("hotkey:ptt:") && body.substr(11).find(':') != std::string_view::npos ? 1u : 0u)) {
        return "push-to-talk changed for another message than a hotkey message";
    }
    if (*opened != (body.starts_with("open:") ? 1 : 0)) return "the opener was called for another message than open:";
    if (*login_switched > 1 || (*login_switched == 1 && !request)) return "start at login switched by another message";
    for (const AppEvent& event : events) {
        if (const auto* navigate = std::get_if<Navigate>(&event)) {
            if (!body.starts_with("connect:")) return "a navigation from another message than connect:";
            if (!names_a_host(navigate->url)) return "connect navigated to an address without a host";
        } else if (std::holds_alternative<ShowPicker>(event)) {
            if (body != "server:pick") return "the picker from another message than server:pick";
        } else if (const auto* unread = std::get_if<SetUnreadCount>(&event)) {
            if (!body.starts_with("unread:")) return "an unread count from another message than unread:";
            const std::string_view digits = body.substr(7);
            if (digits.empty() || digits.size() > 4 ||
                digits.find_first_not_of("0123456789") != std::string_view::npos ||
                std::stoul(std::string(digits)) != unread->count) {
                return "an unread count other than the message's one to four digits";
            }
        } else if (std::holds_alternative<RequestAttention>(event)) {
            if (body != "attention") return "attention from another message than attention";
        } else if (!request) {
            return "an event that the message does not ask for";
        }
    }
    if (events.size() > 1 && !request) return "one message posted several events";
    return {};
}

}  // namespace tavi::fuzz
