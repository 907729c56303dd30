// The start-up sequence: the one composition root of the client.

#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "common/settings.h"
#include "common/version.h"
#include "kits/desktop_kits.h"
#include "log/log.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "registration/scheme_registration.h"
#include "shell/windowed_start.h"
#include "updater/leftovers.h"
#include "updater/update_modes.h"

namespace tavi {

namespace {

void print_version() { platform::write_stdout("tavi " + std::string(APP_VERSION) + "\n"); }

}  // namespace

int run_client(std::vector<std::string> arguments) {
    remove_update_leftovers();

    const CommandLine command_line = parse_command_line(std::move(arguments));
    const Settings settings = built_in_settings();

    switch (command_line.exiting_mode()) {
        case ExitingMode::Version: print_version(); return 0;
        case ExitingMode::Help: platform::write_stdout(usage_text(log_file_path())); return 0;
        case ExitingMode::CheckUpdate:
            return run_check_update_mode(system_updater_env(settings), command_line.manifest_url);
        case ExitingMode::ApplyUpdate:
            return run_apply_update_mode(
                system_updater_env(settings), command_line.manifest_url,
                command_line.no_relaunch ? RelaunchChoice::NoRelaunch : RelaunchChoice::Relaunch);
        case ExitingMode::None: break;
    }

    StartupServices services =
        system_startup_services(settings, DesktopKitFactory{
                                              .create_event_loop = [] { return platform::create_event_loop(); },
                                              .create_web_view_kit = [] { return platform::create_web_view_kit(); },
                                              .create_tray_kit = [] { return platform::create_tray_kit(); },
                                          });
    const int exit_code = run_windowed_start(command_line, services);
    finish_url_scheme_registration();
    return exit_code;
}

}  // namespace tavi
