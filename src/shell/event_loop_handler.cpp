#include "shell/event_loop_handler.h"

#include <mutex>
#include <utility>

#include "bridge/page_events.h"
#include "instance/single_instance.h"
#include "pages/load_error_page.h"
#include "pages/picker_page.h"
#include "server/server_address.h"
#include "shell/deep_link.h"
#include "tray/badge.h"
#include "tray/tray.h"

namespace tavi {

EventLoopHandler::EventLoopHandler(LoopState state, LoopServices services)
    : state_(std::move(state)), services_(std::move(services)) {}

void EventLoopHandler::on_loop_started() {
    if (!state_.tray_icon && services_.tray_kit) {
        state_.tray_icon = create_tray(*services_.tray_kit, services_.ui_language);
        if (state_.tray_icon && shown_unread_count_ > 0) {
            show_unread_count(*state_.tray_icon, services_.ui_language, shown_unread_count_);
        }
    }
    // Hidden only where a tray icon that a tray host shows can bring the window back.
    const bool stays_hidden = services_.started_hidden && state_.tray_icon && state_.tray_icon->is_shown();
    if (services_.started_hidden && !stays_hidden) state_.window->show();
    // The window took its first size before the loop ran, when no resize reached this handler:
    // without this a first run that is maximised and closed would have no normal size to save,
    // and lose its maximised state with it. A window still hidden shows its size only later.
    if (!stays_hidden) capture_window_placement(*state_.window, state_.placement);
}

void EventLoopHandler::on_window_resized() { capture_window_placement(*state_.window, state_.placement); }

void EventLoopHandler::on_window_moved() { capture_window_placement(*state_.window, state_.placement); }

void EventLoopHandler::on_close_requested() {
    // Hidden only where the person can get the window back from a tray icon.
    if (state_.tray_icon && state_.tray_icon->is_shown()) {
        save_placement_after_capture();
        state_.window->hide();
        return;
    }
    wind_down(PlacementCapture::FromWindow);
    services_.loop.exit(0);
}

void EventLoopHandler::on_app_event(AppEvent event) {
    std::visit([this](auto& variant) { (*this)(variant); }, event);
}

void EventLoopHandler::on_events_handled() {
    if (wound_down_ || state_.unread_count == shown_unread_count_) return;
    shown_unread_count_ = state_.unread_count;
    if (state_.tray_icon) show_unread_count(*state_.tray_icon, services_.ui_language, shown_unread_count_);
    if (state_.tray_icon && tray_attention_) show_attention(*state_.tray_icon, shown_unread_count_);
    state_.window->set_badge(window_badge(services_.ui_language, shown_unread_count_));
}

void EventLoopHandler::on_loop_ended() {
    // The window may be gone by now: the placement last captured is the one saved.
    wind_down(PlacementCapture::LastCaptured);
}

void EventLoopHandler::operator()(Navigate& event) { load_address(event.url); }

void EventLoopHandler::operator()(ShowPicker&) { show_picker(saved_server_or_default(services_.settings)); }

void EventLoopHandler::operator()(ShowWindow& event) {
    MainWindow& window = *state_.window;
    window.show();
    if (std::exchange(tray_attention_, false) && state_.tray_icon) state_.tray_icon->clear_attention();
    if (window.is_minimized()) window.restore();
    window.focus();
    if (event.link) open_link(*event.link);
}

void EventLoopHandler::operator()(EvalScript& event) { state_.view->eval_script(event.script); }

void EventLoopHandler::operator()(ToggleMute&) {
    state_.view->eval_script(page_event_script(page_event::toggle_mute()));
}

void EventLoopHandler::operator()(ToggleDeafen&) {
    state_.view->eval_script(page_event_script(page_event::toggle_deafen()));
}

void EventLoopHandler::operator()(Quit&) {
    wind_down(PlacementCapture::FromWindow);
    services_.loop.exit(0);
    services_.end_process(0);
}

void EventLoopHandler::operator()(LoadFailed& event) {
    // While the page shows (no web document committed since), a failure of its address is its
    // own retry failing again: the pause before the next one grows.
    const bool again = state_.view_trust->showing_load_error && event.url == failed_address_;
    failed_attempts_ = again ? failed_attempts_ + 1 : 0;
    failed_address_ = event.url;
    state_.view_trust->showing_picker = false;
    state_.view_trust->showing_load_error = true;
    state_.view->load_html(build_load_error_page(event.url, event.error, failed_attempts_));
}

// A busy page sends many counts in a row: only the last one of a drain is drawn and announced,
// by on_events_handled.
void EventLoopHandler::operator()(SetUnreadCount& event) { state_.unread_count = event.count; }

void EventLoopHandler::operator()(ShowUpdateProgress& event) {
    state_.window->set_progress(ProgressSource::Update, event.progress);
}

void EventLoopHandler::operator()(RequestAttention&) {
    // A window hidden in the tray has no taskbar or dock entry to mark: the tray icon asks
    // instead, until the window is shown again.
    if (!state_.window->is_visible() && state_.tray_icon && state_.tray_icon->is_shown()) {
        tray_attention_ = true;
        show_attention(*state_.tray_icon, shown_unread_count_);
        return;
    }
    if (!state_.window->is_in_front()) state_.window->request_attention();
}

void EventLoopHandler::load_address(const std::string& url) {
    state_.view_trust->showing_picker = false;
    state_.view_trust->showing_load_error = false;
    state_.view_trust->trusted_origin = server_origin(url);
    state_.view->load_url(url);
}

void EventLoopHandler::show_picker(std::string_view prefill) {
    state_.view_trust->showing_picker = true;
    state_.view_trust->showing_load_error = false;
    state_.view->load_html(build_picker_page(prefill, services_.settings, services_.release_installer));
}

std::string EventLoopHandler::current_server() const {
    const std::string& trusted = state_.view_trust->trusted_origin;
    return trusted.empty() ? saved_server_or_default(services_.settings) : trusted;
}

void EventLoopHandler::open_link(std::string_view link) {
    const LinkResult resolved = resolve_link(link, services_.settings);
    if (resolved.url && is_connect_link(link) && !same_origin(*resolved.url, current_server())) {
        // Any web page can hand the client a connect link; moving to another server, which then
        // gets every bridge power, waits for the person's click on the picker.
        show_picker(*resolved.url);
        return;
    }
    const bool has_codes = resolved.invite || resolved.add;
    if (has_codes && resolved.url && state_.view_trust->showing_load_error) {
        // The chat page is not there yet: it takes the codes when it says it is ready.
        {
            std::lock_guard lock(state_.update_state->mutex);
            state_.update_state->pending_deep_link = PendingDeepLink{resolved.invite, resolved.add};
        }
        load_address(*resolved.url);
        return;
    }
    if (!has_codes || state_.view_trust->showing_picker) {
        if (resolved.url) load_address(*resolved.url);
        return;
    }
    // The chat page is showing: it takes the codes without a reload.
    deliver_deep_link(*state_.proxy, *state_.update_state, resolved.invite, resolved.add);
}

void EventLoopHandler::wind_down(PlacementCapture capture) {
    if (wound_down_) return;
    wound_down_ = true;
    if (capture == PlacementCapture::FromWindow) capture_window_placement(*state_.window, state_.placement);
    save_window_placement(state_.placement);
    if (state_.push_to_talk.state()) stop_push_to_talk(*state_.push_to_talk.state());
    state_.tray_icon.reset();
    remove_instance_file(state_.instance_token);
}

void EventLoopHandler::save_placement_after_capture() {
    capture_window_placement(*state_.window, state_.placement);
    save_window_placement(state_.placement);
}

}  // namespace tavi
