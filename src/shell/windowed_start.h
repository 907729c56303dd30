#pragma once
// The windowed part of the start-up sequence, from the choice of the start mode to the event
// loop's run: hand-over or not, the start address, URL-scheme registration, event loop, update
// state, single-instance service, push-to-talk monitor, tray handlers, main window, web view and
// the first update check, in that order. The command-line modes have already had their turn.
//
// Every outside effect is a named service, so that tests run the sequence with fake kits, a
// recorded hand-over and no registry, network or keyboard.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "command_line/command_line.h"
#include "common/result.h"
#include "common/settings.h"
#include "kits/app_event.h"
#include "kits/tray_kit.h"
#include "kits/web_view_kit.h"
#include "kits/window_kit.h"
#include "platform/language.h"
#include "ptt/push_to_talk_monitor.h"
#include "shell/dispatcher.h"
#include "shell/event_loop_handler.h"
#include "updater/update_state.h"
#include "updater/updater_env.h"

namespace tavi {

// How this build makes its desktop kits. Called on the main thread when the sequence reaches
// them: the event loop at its step, the other two right after it.
struct DesktopKitFactory {
    std::function<Result<std::unique_ptr<EventLoop>>()> create_event_loop;
    std::function<std::unique_ptr<WebViewKit>()> create_web_view_kit;
    std::function<std::unique_ptr<TrayKit>()> create_tray_kit;  // may give none: no tray
};

struct StartupServices {
    Settings settings;
    DesktopKitFactory kits;
    std::function<bool(const std::optional<std::string>& link)> try_hand_over;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<void()> register_url_scheme;  // starts the registration on a thread of its own
    FirstFrameHandler first_frame_shown;         // the view's first frame (may be empty)
    std::function<std::optional<std::string>(ProxyRef proxy)> start_single_instance_service;
    KeyReaderFactory open_key_reader;
    // The automatic check, 1.5 seconds after start, without announcing it to the page.
    std::function<void(ProxyRef proxy, UpdateStateRef state, std::optional<std::string> override_url)>
        start_update_check;
    UpdaterEnv updater;  // for the checks and installations the page asks for
    LinkOpener open_external;
    StartAtLoginSwitch start_at_login;
    NewWindowHandler on_new_window;
    platform::UiLanguage ui_language = platform::UiLanguage::English;
    std::string ui_locale;
    ProcessEnder end_process;
};

// The real world: the platform's kits as given, the real guard, registration, key reader,
// update check and process end.
StartupServices system_startup_services(Settings settings, DesktopKitFactory kits);

// Runs the sequence; the exit code of the process. 0 without a loop when the hand-over was
// accepted or the window or the view could not be made (logged); otherwise the loop's code.
// Once background threads run, the sequence ends the process itself through end_process
// (without exit()'s destructors under running threads); it returns only where that does not
// end it, as in tests.
int run_windowed_start(const CommandLine& command_line, StartupServices& services);

}  // namespace tavi
