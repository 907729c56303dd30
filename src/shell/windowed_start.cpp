#include "shell/windowed_start.h"

#include <utility>

#include "shell/navigation_trust.h"

#include "bridge/bridge_script.h"
#include "command_line/start_mode.h"
#include "common/version.h"
#include "instance/single_instance.h"
#include "log/log.h"
#include "package/package_managed.h"
#include "pages/picker_page.h"
#include "placement/window_placement.h"
#include "server/server_address.h"
#include "shell/view_trust.h"
#include "state/state_file.h"
#include "tray/app_picture.h"
#include "tray/tray.h"
#include "view/web_view_config.h"

namespace tavi {
namespace {

// What start-up hands to the view besides the kit's window: the first content, the bridge
// script, the dispatcher and the new-window handler.
// A copy that the package manager installed has its releases installed by it, not by the client.
ReleaseInstaller release_installer(const UpdaterEnv& updater) {
    if (!updater.executable_path) return ReleaseInstaller::Client;
    const Result<std::string> executable = updater.executable_path();
    return executable && is_package_managed(*executable) ? ReleaseInstaller::PackageManager : ReleaseInstaller::Client;
}

WebViewConfig view_config(const StartChoice& start, const BridgeEnv& bridge, StartupServices& services) {
    WebViewInputs inputs;
    inputs.start_url = start.start_url;
    if (!start.start_url) {
        inputs.picker_html =
            build_picker_page(start.picker_prefill, services.settings, release_installer(services.updater));
    }
    inputs.bridge_script =
        build_bridge_script(APP_VERSION, start.script_server_url, services.settings.default_server_url);
    inputs.language = services.ui_locale;
    inputs.on_message = bridge_message_handler(bridge);
    inputs.on_new_window = services.on_new_window;
    WebViewConfig config = make_web_view_config(std::move(inputs), prepare_web_profile_folder());
    config.on_navigation_committed = [trust = bridge.view_trust](const CommittedNavigation& navigation) {
        trust_committed_navigation(*trust, navigation);
    };
    // The page for it is the event loop's to show, on a later turn than the kit's report.
    config.on_navigation_failed = [proxy = bridge.proxy](const FailedNavigation& failure) {
        proxy->post_app_event(LoadFailed{failure.url, failure.error});
    };
    // A click on one of the page's notifications brings the window back, as a tray click does.
    config.on_notification_clicked = [proxy = bridge.proxy] { proxy->post_app_event(ShowWindow{}); };
    config.on_first_frame = services.first_frame_shown;
    return config;
}

// Everything that must outlive the process is saved by now (placement, instance.txt, the log is
// written line by line). Background threads are still running: the push-to-talk monitor may be
// closing its X connection at this moment, and the update or hand-over threads may hold
// anything. A normal return would run exit() and static destructors under them (a crash at exit
// was seen), so the process ends here, at once, with the code.
int end_after_wind_down(StartupServices& services, int exit_code) {
    services.end_process(exit_code);
    return exit_code;
}

// A window or a view that could not be made: the loop never ran, so of its wind-down only the
// push-to-talk monitor's stop and the rendezvous's release apply.
int end_without_loop(StartupServices& services, const PushToTalkGuard& push_to_talk,
                     const std::optional<std::string>& instance_token) {
    stop_push_to_talk(*push_to_talk.state());
    remove_instance_file(instance_token);
    return end_after_wind_down(services, 0);
}

}  // namespace

int run_windowed_start(const CommandLine& command_line, StartupServices& services) {
    const StartMode mode = decide_start_mode(command_line);
    if (mode.pause.count() > 0) services.sleep(mode.pause);
    if (mode.hand_over == HandOver::Try && services.try_hand_over(command_line.link)) return 0;
    // This run is the client from here on and writes state files: first clear what killed runs left.
    remove_stale_state_temporaries();
    const StartChoice start = choose_start(command_line, services.settings);

    services.register_url_scheme();

    auto loop = services.kits.create_event_loop();
    if (!loop) {
        append_log("window create failed: " + loop.error());
        return 0;
    }
    EventLoop& event_loop = **loop;
    const ProxyRef proxy = event_loop.proxy();
    const std::unique_ptr<WebViewKit> web_view_kit = services.kits.create_web_view_kit();
    const std::unique_ptr<TrayKit> tray_kit = services.kits.create_tray_kit();

    const auto update_state = std::make_shared<UpdateState>();
    const std::optional<std::string> instance_token = services.start_single_instance_service(proxy);
    PushToTalkGuard push_to_talk = start_push_to_talk_monitor(proxy, services.open_key_reader);
    if (tray_kit) install_tray_handlers(*tray_kit, proxy);

    const WindowPlacement placement = load_window_placement();
    MainWindowSetup setup = main_window_attributes(placement, event_loop.monitors());
    setup.attributes.visible = !command_line.hidden;
    setup.attributes.icon = window_icon();
    auto window = event_loop.create_window(setup.attributes);
    if (!window) {
        append_log("window create failed: " + window.error());
        return end_without_loop(services, push_to_talk, instance_token);
    }

    auto view_trust = std::make_shared<ViewTrust>();
    view_trust->showing_picker = !start.start_url;
    if (start.start_url) view_trust->trusted_origin = server_origin(*start.start_url);
    const BridgeEnv bridge{
        .proxy = proxy,
        .update_state = update_state,
        .push_to_talk = push_to_talk.state(),
        .view_trust = view_trust,
        .updater = services.updater,
        .manifest_url_override = command_line.manifest_url,
        .open_link = services.open_external,
        .start_at_login = services.start_at_login,
    };
    auto view = web_view_kit ? web_view_kit->create_web_view(**window, view_config(start, bridge, services))
                             : Result<std::unique_ptr<WebView>>(failure("no web view kit in this build"));
    if (!view) {
        append_log("webview build failed: " + view.error());
        return end_without_loop(services, push_to_talk, instance_token);
    }

    services.start_update_check(proxy, update_state, command_line.manifest_url);

    EventLoopHandler handler(
        LoopState{
            .proxy = proxy,
            .window = std::move(*window),
            .view = std::move(*view),
            .tray_icon = nullptr,
            .instance_token = instance_token,
            .update_state = update_state,
            .push_to_talk = std::move(push_to_talk),
            .placement = placement,
            .view_trust = std::move(view_trust),
        },
        LoopServices{
            .loop = event_loop,
            .tray_kit = tray_kit.get(),
            .ui_language = services.ui_language,
            .settings = services.settings,
            .release_installer = release_installer(services.updater),
            .end_process = services.end_process,
            .started_hidden = command_line.hidden,
        });
    return end_after_wind_down(services, event_loop.run(handler));
}

}  // namespace tavi
