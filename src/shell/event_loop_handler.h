#pragma once
// The event-loop handler: everything that touches the main window, the web view and the tray
// icon happens here, on the main thread, one event at a time. Other threads and the tray
// handlers only post AppEvents; the handler acts on them in posting order.
//
// Every way out winds down, once: it saves the window placement, stops the push-to-talk monitor
// and removes instance.txt if it still holds this run's token. Quit then ends the process at
// once; a close without a tray icon on show asks the loop to exit.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/settings.h"
#include "kits/app_event.h"
#include "kits/tray_kit.h"
#include "kits/web_view_kit.h"
#include "kits/window_kit.h"
#include "pages/picker_page.h"
#include "placement/window_placement.h"
#include "platform/language.h"
#include "ptt/push_to_talk_monitor.h"
#include "shell/view_trust.h"
#include "updater/update_state.h"

namespace tavi {

// What the handler owns for the life of the loop. The window is declared before the view so
// the view, which lives inside it, goes first.
struct LoopState {
    ProxyRef proxy;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WebView> view;
    std::unique_ptr<TrayIcon> tray_icon;  // none until the loop starts, none again after the end
    std::optional<std::string> instance_token;
    UpdateStateRef update_state;
    PushToTalkGuard push_to_talk;
    WindowPlacement placement;
    ViewTrustRef view_trust;  // showing_picker and the trusted origin
    uint32_t unread_count = 0;  // the page's last count, kept across reloads and hides
};

// Ends the process with the code, without winding anything down. The client's is
// platform::exit_process; tests record the call.
using ProcessEnder = std::function<void(int exit_code)>;

// What the handler uses beyond its state.
struct LoopServices {
    EventLoop& loop;
    TrayKit* tray_kit = nullptr;  // none: the client runs without a tray
    platform::UiLanguage ui_language = platform::UiLanguage::English;
    Settings settings;
    ReleaseInstaller release_installer = ReleaseInstaller::Client;  // for the picker's update offer
    ProcessEnder end_process;
    // The window was made hidden ("--hidden"): it waits for the tray or a hand-over, unless no
    // tray icon could be made, when nothing else could ever show it.
    bool started_hidden = false;
};

class EventLoopHandler final : public LoopHandler {
public:
    EventLoopHandler(LoopState state, LoopServices services);

    void on_loop_started() override;
    void on_window_resized() override;
    void on_window_moved() override;
    void on_close_requested() override;
    void on_app_event(AppEvent event) override;
    void on_events_handled() override;
    void on_loop_ended() override;

    const LoopState& state() const { return state_; }

private:
    void operator()(Navigate& event);
    void operator()(ShowPicker& event);
    void operator()(ShowWindow& event);
    void operator()(EvalScript& event);
    void operator()(ToggleMute& event);
    void operator()(ToggleDeafen& event);
    void operator()(Quit& event);
    void operator()(LoadFailed& event);
    void operator()(SetUnreadCount& event);
    void operator()(RequestAttention& event);
    void operator()(ShowUpdateProgress& event);

    void load_address(const std::string& url);
    void show_picker(std::string_view prefill);
    // The origin the view shows (the trusted one), else the saved server, else the default.
    std::string current_server() const;
    void open_link(std::string_view link);
    void save_placement_after_capture();

    enum class PlacementCapture { FromWindow, LastCaptured };
    // Every way out: the placement saved, push-to-talk stopped, the tray icon gone and
    // instance.txt removed if it still holds this run's token. Once; later calls do nothing.
    void wind_down(PlacementCapture capture);

    LoopState state_;
    LoopServices services_;
    bool wound_down_ = false;
    // The address the page for an unreachable address names, and how many times in a row it
    // failed before the last time.
    std::string failed_address_;
    uint32_t failed_attempts_ = 0;
    uint32_t shown_unread_count_ = 0;  // the count the tray icon and the window's badge show
    bool tray_attention_ = false;      // the tray icon asks for attention until the window is shown
};

}  // namespace tavi
