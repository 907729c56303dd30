#include "shell/dispatcher.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "bridge/capture_replies.h"
#include "bridge/page_delivery.h"
#include "bridge/page_events.h"
#include "common/text.h"
#include "server/server_address.h"
#include "updater/check_thread.h"
#include "updater/install_thread.h"

namespace tavi {

namespace {

// The unread count's field: one to four decimal digits, so at most 9999.
constexpr size_t UNREAD_DIGITS_MAX = 4;

// What follows `pattern` in `message` when the message matches it: an exact pattern matches only
// itself, one ending in ':' every message that starts with it.
std::optional<std::string_view> match(std::string_view message, std::string_view pattern) {
    if (pattern.ends_with(':') ? !message.starts_with(pattern) : message != pattern) return std::nullopt;
    return message.substr(pattern.size());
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

const BridgeDispatcher::Route BridgeDispatcher::ROUTES[] = {
    {"connect:", &BridgeDispatcher::connect},
    {"server:pick", &BridgeDispatcher::show_picker},
    {"update:check", &BridgeDispatcher::check_update},
    {"desktop:ready", &BridgeDispatcher::desktop_ready},
    {"update:install", &BridgeDispatcher::install_update},
    {"hotkey:ptt:", &BridgeDispatcher::set_push_to_talk},
    {"open:", &BridgeDispatcher::open_link},
    {"cap:stop", &BridgeDispatcher::accept},
    {"cap:prefs", &BridgeDispatcher::accept},
    {"req:", &BridgeDispatcher::request},
    {"unread:", &BridgeDispatcher::set_unread_count},
    {"attention", &BridgeDispatcher::request_attention},
};

const BridgeDispatcher::RequestRoute BridgeDispatcher::REQUEST_ROUTES[] = {
    {"cap:list", &BridgeDispatcher::reply_capture_sources},
    {"cap:start:", &BridgeDispatcher::reply_capture_start},
    {"login:get", &BridgeDispatcher::query_start_at_login},
    {"login:set:", &BridgeDispatcher::switch_start_at_login},
};

std::vector<std::string_view> bridge_message_patterns() {
    std::vector<std::string_view> patterns;
    for (const auto& route : BridgeDispatcher::ROUTES) patterns.push_back(route.pattern);
    return patterns;
}

std::vector<std::string_view> bridge_request_patterns() {
    std::vector<std::string_view> patterns;
    for (const auto& route : BridgeDispatcher::REQUEST_ROUTES) patterns.push_back(route.pattern);
    return patterns;
}

void BridgeDispatcher::dispatch_bridge_message(std::string_view message) {
    for (const auto& route : ROUTES) {
        if (const auto value = match(message, route.pattern)) return (this->*route.handle)(*value);
    }
}

void BridgeDispatcher::connect(std::string_view text) {
    // Saves the server first; the invite and add codes a link may carry are not used here.
    if (auto url = connect_address(text, env_.updater.settings)) env_.proxy->post_app_event(Navigate{std::move(*url)});
}

void BridgeDispatcher::show_picker(std::string_view) { env_.proxy->post_app_event(ShowPicker{}); }

void BridgeDispatcher::check_update(std::string_view) {
    // start_update_check itself drops the request while a check or installation runs.
    start_update_check(env_.updater, env_.proxy, env_.update_state, env_.manifest_url_override,
                       std::chrono::nanoseconds::zero(), Announce::Yes);
}

void BridgeDispatcher::install_update(std::string_view) {
    std::optional<UpdateInfo> last_result;
    {
        std::lock_guard lock(env_.update_state->mutex);
        if (env_.update_state->busy) return;
        env_.update_state->busy = true;
        last_result = env_.update_state->last_result;
    }
    UpdaterEnv updater = env_.updater;
    updater.report_progress = [proxy = env_.proxy](const TaskProgress& progress) {
        proxy->post_app_event(ShowUpdateProgress{progress});
    };
    start_update_install(std::move(updater), env_.proxy, env_.update_state, std::move(last_result),
                         env_.manifest_url_override);
}

void BridgeDispatcher::desktop_ready(std::string_view) {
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

void BridgeDispatcher::open_link(std::string_view text) { env_.open_link(text); }

// Accepted; this client has no native capture to stop or configure.
void BridgeDispatcher::accept(std::string_view) {}

void BridgeDispatcher::request(std::string_view fields) {
    const size_t colon = fields.find(':');
    if (colon == std::string_view::npos) return;
    const auto id = text::parse_u64(fields.substr(0, colon));
    if (!id) return;
    const std::string_view request = fields.substr(colon + 1);
    for (const auto& route : REQUEST_ROUTES) {
        if (const auto value = match(request, route.pattern)) return (this->*route.handle)(*id, *value);
    }
    // Any other request stays unanswered; the page's promise for it never settles.
}

void BridgeDispatcher::reply_capture_sources(uint64_t id, std::string_view) {
    tavi::reply_capture_sources(env_.proxy, id);
}

void BridgeDispatcher::reply_capture_start(uint64_t id, std::string_view) { tavi::reply_capture_start(env_.proxy, id); }

void BridgeDispatcher::query_start_at_login(uint64_t id, std::string_view) { reply_start_at_login(id, std::nullopt); }

void BridgeDispatcher::switch_start_at_login(uint64_t id, std::string_view on) {
    if (on == "0" || on == "1") reply_start_at_login(id, on == "1");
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

void BridgeDispatcher::request_attention(std::string_view) { env_.proxy->post_app_event(RequestAttention{}); }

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
