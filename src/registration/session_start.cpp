/*
 * Ties the platform's start-at-login functions to this executable's path and the system's process
 * runner.
 */
#include "registration/session_start.h"

#include "log/log.h"
#include "platform/env.h"
#include "platform/start_at_login.h"

namespace tavi {

bool starts_at_login() { return platform::starts_at_login(platform::system_process_runner()); }

bool set_start_at_login(bool on) {
    const auto executable = platform::executable_path();
    // Without a path no entry can be written, so the present state is returned, whatever `on`
    // asked for.
    if (!executable) return platform::starts_at_login(platform::system_process_runner());
    const auto now = platform::set_start_at_login(on, *executable, platform::system_process_runner());
    if (!now) {
        // The caller learns only false; the reason goes to the log.
        append_log("start at login not set: " + now.error());
        return false;
    }
    return *now;
}

void correct_start_at_login() {
    const auto executable = platform::executable_path();
    if (executable) platform::correct_start_at_login(*executable, platform::system_process_runner());
}

}  // namespace tavi
