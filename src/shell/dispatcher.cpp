#include "shell/dispatcher.h"

#include <mutex>
#include <utility>

#include "bridge/capture_replies.h"
#include "bridge/page_events.h"
#include "common/text.h"
#include "host/server_address.h"
#include "updater/check_thread.h"
#include "updater/install_thread.h"

namespace tavi {

bool is_trusted_sender(const ViewTrust& trust, const PostedMessage& message) {
    if (message.frame != FrameKind::TopLevel) return false;
    if (trust.showing_picker && message.source == DocumentSource::HtmlString) return true;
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
    if (message.starts_with("connect:")) {
        connect(message.substr(8));
    } else if (message == "server:pick") {
        env_.proxy->post_app_event(ShowPicker{});
    } else if (message == "update:check") {
        check_update();
    } else if (message == "desktop:ready") {
        desktop_ready();
    } else if (message == "update:install") {
        install_update();
    } else if (message.starts_with("hotkey:ptt:")) {
        set_push_to_talk(message.substr(11));
    } else if (message.starts_with("open:")) {
        env_.open_link(message.substr(5));
    } else if (message == "cap:stop" || message == "cap:prefs") {
        // Accepted; this client has no native capture to stop or configure.
    } else if (message.starts_with("req:")) {
        request(message.substr(4));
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
    std::optional<std::string> last_event;
    std::optional<PendingDeepLink> deep_link;
    {
        std::lock_guard lock(env_.update_state->mutex);
        last_event = env_.update_state->last_update_event;  // kept for every later page
        deep_link = std::exchange(env_.update_state->pending_deep_link, std::nullopt);  // taken once
    }
    // Posted after the lock is released; the loop evaluates them in this order.
    if (last_event) env_.proxy->post_app_event(EvalScript{page_event_script(*last_event)});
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
    } else if (request.starts_with("cap:start:")) {
        reply_capture_start(env_.proxy, *id);
    }
    // Any other request stays unanswered; the page's promise for it never settles.
}

MessageHandler bridge_message_handler(BridgeEnv env) {
    auto dispatcher = std::make_shared<BridgeDispatcher>(std::move(env));
    return [dispatcher](const PostedMessage& message) { dispatcher->on_posted_message(message); };
}

}  // namespace tavi
