// The start-up sequence: the one composition root of the client.

#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/start_mode.h"
#include "common/settings.h"
#include "common/version.h"
#include "host/server_address.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "updater/leftovers.h"
#include "updater/update_modes.h"

namespace tavi {

namespace {

void print_version() {
    platform::write_stdout("tavi " + std::string(APP_VERSION) + "\n");
}

}  // namespace

int run_client(std::vector<std::string> arguments) {
    remove_update_leftovers();

    const CommandLine command_line = parse_command_line(std::move(arguments));
    const Settings settings = built_in_settings();

    switch (command_line.exiting_mode()) {
        case ExitingMode::Version:
            print_version();
            return 0;
        case ExitingMode::CheckUpdate:
            return run_check_update_mode(system_updater_env(settings), command_line.manifest_url);
        case ExitingMode::ApplyUpdate:
            return run_apply_update_mode(system_updater_env(settings), command_line.manifest_url,
                                         command_line.no_relaunch ? RelaunchChoice::NoRelaunch : RelaunchChoice::Relaunch);
        case ExitingMode::None:
            break;
    }

    const StartMode start_mode = decide_start_mode(command_line);
    if (start_mode.pause.count() > 0) std::this_thread::sleep_for(start_mode.pause);
    if (start_mode.hand_over == HandOver::Try) {
        // The hand-over to a running client joins here: when that client accepts the link, this
        // launch ends with exit code 0 before choosing a start address or writing any state.
    }

    [[maybe_unused]] const StartChoice start = choose_start(command_line, settings);

    // The windowed start joins here: URL-scheme registration, event loop, update state,
    // single-instance service, push-to-talk, tray handlers, main window, web view with `start`,
    // first update check, then the event loop owns the main thread.
    return 0;
}

}  // namespace tavi
