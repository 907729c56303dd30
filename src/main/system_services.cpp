#include "shell/windowed_start.h"

#include <thread>
#include <utility>

#include "bridge/external_links.h"
#include "bridge/view_requests.h"
#include "instance/single_instance.h"
#include "kits/key_state.h"
#include "log/log.h"
#include "platform/env.h"
#include "platform/exit.h"
#include "platform/language.h"
#include "ptt/push_to_talk_keys.h"
#include "registration/scheme_registration.h"
#include "registration/session_start.h"
#include "updater/check_thread.h"

namespace tavi {

StartupServices system_startup_services(Settings settings, DesktopKitFactory kits) {
    StartupServices services;
    services.updater = system_updater_env(settings);
    services.settings = std::move(settings);
    services.kits = std::move(kits);
    services.try_hand_over = [](const std::optional<std::string>& link) { return try_hand_over(link); };
    services.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    services.register_url_scheme = [] { start_url_scheme_registration(); };
    services.first_frame_shown = [] { url_scheme_first_frame_shown(); };
    services.start_single_instance_service = [](ProxyRef proxy) {
        return start_single_instance_service(std::move(proxy));
    };
    services.open_key_reader = []() -> std::unique_ptr<KeyReader> {
        std::unique_ptr<ShortcutsPortal> portal = platform::open_shortcuts_portal();
        if (!portal) return platform::open_key_reader();  // a platform without desktop shortcuts
        return open_push_to_talk_keys(PushToTalkKeysSetup{
            .session = desktop_session_of(platform::get_env("WAYLAND_DISPLAY"), platform::get_env("XDG_SESSION_TYPE")),
            .portal = std::move(portal),
            .open_raw = [] { return platform::open_key_reader(); },
            .language = platform::ui_language(),
            .log = [](std::string_view line) { append_log(line); },
        });
    };
    services.start_update_check = [env = services.updater](ProxyRef proxy, UpdateStateRef state,
                                                           std::optional<std::string> override_url) {
        start_update_check(env, std::move(proxy), std::move(state), std::move(override_url), STARTUP_CHECK_DELAY,
                           Announce::No);
    };
    services.open_external = [](std::string_view text) { open_external(text); };
    services.start_at_login = StartAtLoginSwitch{
        .query = [] { return starts_at_login(); },
        .set = [](bool on) { return set_start_at_login(on); },
    };
    services.on_new_window = [](const std::string& url) { handle_new_window_request(url); };
    services.ui_language = platform::ui_language();
    services.ui_locale = platform::ui_locale_name();
    services.end_process = [](int exit_code) {
        finish_url_scheme_registration();
        platform::exit_process(exit_code);
    };
    return services;
}

}  // namespace tavi
