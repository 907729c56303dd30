#include "shell/dispatcher.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "bridge/capture_replies.h"
#include "bridge/page_delivery.h"
#include "bridge/page_events.h"
#include "common/text.h"
#include "host/server_address.h"
#include "updater/check_thread.h"
#include "updater/install_thread.h"

namespace tavi {

namespace {

// The messages that carry a value after their prefix.
constexpr std::string_view CONNECT_PREFIX = "connect:";
constexpr std::string_view PUSH_TO_TALK_PREFIX = "hotkey:ptt:";
constexpr std::string_view OPEN_PREFIX = "open:";
constexpr std::string_view REQUEST_PREFIX = "req:";
constexpr std::string_view CAPTURE_START_PREFIX = "cap:start:";
constexpr std::string_view UNREAD_PREFIX = "unread:";
constexpr std::string_view START_AT_LOGIN_SET_PREFIX = "login:set:";

// The unread count's field: one to four decimal digits, so at most 9999.
constexpr size_t UNREAD_DIGITS_MAX = 4;

// What follows `prefix` in `message`, or none when the message does not start with it.
std::optional<std::string_view> after_prefix(std::string_view message, std::string_view prefix) {
    if (!message.starts_with(prefix)) return std::nullopt;
    return message.substr(prefix.size());
}

}  // namespace

bool is_trusted_sender(const ViewTrust& trust, const PostedMessage& message) {
    if (message.frame != FrameKind::TopLevel) return false;
    const bool showing_own_page = trust.showing_picker || trust.showing_load_error;
    if (showing_own_page && message.source == DocumentSource::HtmlString) return true;
    if (message.source != DocumentSource::Navigation) return false;
    const std::string trusted = comparable_origin(trust.trusted_origin);
    return !trusted.empty() && comparable_origin(message.document_url) == trusted;
}

BridgeDispatcher::BridgeDispatcher(BridgeEnv env) : env_(std::move(env)) {}

void BridgeDispatcher::on_posted_message(const PostedMessage& message) {
    if (!is_trusted_sender(*env_.view_trust, message)) return;
    dispatch_bridge_message(message.body);
}

void BridgeDispatcher::dispatch_bridge_message(std::string_view message) {
    if (const auto address = after_prefix(message, CONNECT_PREFIX)) {
        connect(*address);
    } else if (message == "server:pick") {
        env_.proxy->post_app_event(ShowPicker{});
    } else if (message == "update:check") {
        check_update();
    } else if (message == "desktop:ready") {
        desktop_ready();
    } else if (message == "update:install") {
        install_update();
    } else if (const auto push_to_talk = after_prefix(message, PUSH_TO_TALK_PREFIX)) {
        set_push_to_talk(*push_to_talk);
    } else if (const auto link = after_prefix(message, OPEN_PREFIX)) {
        env_.open_link(*link);
    } else if (message == "cap:stop" || message == "cap:prefs") {
        // Accepted; this client has no native capture to stop or configure.
    } else if (const auto fields = after_prefix(message, REQUEST_PREFIX)) {
        request(*fields);
    } else if (const auto digits = after_prefix(message, UNREAD_PREFIX)) {
        set_unread_count(*digits);
    } else if (message == "attention") {
        env_.proxy->post_app_event(RequestAttention{});
    }
}

void BridgeDispatcher::connect(std::string_view text) {
    // Saves the server first; the invite and add codes a link may carry are not used here.
    if (auto url = connect_address(text, env_.updater.settings)) env_.proxy->post_app_event(Navigate{std::move(*url)});
}

void BridgeDispatcher::check_update() {
    // start_update_check itself drops the request while a check or installation runs.
    start_update_check(env_.updater, env_.proxy, env_.update_state, env_.manifest_url_override,
                       std::chrono::nanoseconds::zero(), Announce::Yes);
}

void BridgeDispatcher::install_update() {
    std::optional<UpdateInfo> last_result;
    {
        std::lock_guard lock(env_.update_state->mutex);
        if (env_.update_state->busy) return;
        env_.update_state->busy = true;
        last_result = env_.update_state->last_result;
    }
    start_update_install(env_.updater, env_.proxy, env_.update_state, std::move(last_result),
                         env_.manifest_url_override);
}

void BridgeDispatcher::desktop_ready() {
    // Posted while the lock is held, as send_update_event posts its events: an update thread's
    // newer event then either is the one re-delivered here or is posted after it, so the page
    // always ends on the newest event, never on an older copy posted late.
    std::lock_guard lock(env_.update_state->mutex);
    const std::optional<std::string>& last_event = env_.update_state->last_update_event;  // kept for every later page
    if (last_event) env_.proxy->post_app_event(EvalScript{page_event_script(*last_event)});
    const auto deep_link = std::exchange(env_.update_state->pending_deep_link, std::nullopt);  // taken once
    if (deep_link && (deep_link->invite || deep_link->add)) {
        const std::string json = page_event::deep_link(deep_link->invite.value_or(""), deep_link->add.value_or(""));
        env_.proxy->post_app_event(EvalScript{page_event_script(json)});
    }
}

void BridgeDispatcher::set_push_to_talk(std::string_view fields) {
    const size_t colon = fields.find(':');
    if (colon == std::string_view::npos) return;
    const bool switched_on = fields.substr(0, colon) == "1";
    const std::string_view key = fields.substr(colon + 1);
    set_push_to_talk_key(*env_.push_to_talk, switched_on && !key.empty(), std::string(text::trim(key)));
}

void BridgeDispatcher::request(std::string_view fields) {
    const size_t colon = fields.find(':');
    if (colon == std::string_view::npos) return;
    const auto id = text::parse_u64(fields.substr(0, colon));
    if (!id) return;
    const std::string_view request = fields.substr(colon + 1);
    if (request == "cap:list") {
        reply_capture_sources(env_.proxy, *id);
    } else if (request.starts_with(CAPTURE_START_PREFIX)) {
        reply_capture_start(env_.proxy, *id);
    } else if (request == "login:get") {
        reply_start_at_login(*id, std::nullopt);
    } else if (const auto on = after_prefix(request, START_AT_LOGIN_SET_PREFIX); on && (*on == "0" || *on == "1")) {
        reply_start_at_login(*id, *on == "1");
    }
    // Any other request stays unanswered; the page's promise for it never settles.
}

void BridgeDispatcher::set_unread_count(std::string_view digits) {
    if (digits.empty() || digits.size() > UNREAD_DIGITS_MAX) return;
    uint32_t count = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return;
        count = count * 10 + static_cast<uint32_t>(c - '0');
    }
    env_.proxy->post_app_event(SetUnreadCount{count});
}

// On the main thread, so that two switches from the page take effect in the order posted; the
// reply is evaluated on a later turn, like every other.
void BridgeDispatcher::reply_start_at_login(uint64_t id, std::optional<bool> switch_to) {
    const StartAtLoginSwitch& login = env_.start_at_login;
    bool on = false;
    if (switch_to && login.set) {
        on = login.set(*switch_to);
    } else if (login.query) {
        on = login.query();
    }
    send_request_reply(*env_.proxy, id, on ? START_AT_LOGIN_ON_REPLY : START_AT_LOGIN_OFF_REPLY);
}

MessageHandler bridge_message_handler(BridgeEnv env) {
    auto dispatcher = std::make_shared<BridgeDispatcher>(std::move(env));
    return [dispatcher](const PostedMessage& message) { dispatcher->on_posted_message(message); };
}

}  // namespace tavi
