#pragma once
// The command-line update modes, run on the main thread without a window, the log or the
// single-instance guard. Each gives the process's exit code: 0 done, 1 the installation failed,
// 2 the check failed, 3 the relaunch failed.

#include <optional>
#include <string>

#include "updater/update_info.h"
#include "updater/updater_env.h"

namespace tavi {

// Whether "--apply-update" starts the installed client.
enum class RelaunchChoice { Relaunch, NoRelaunch };

// "--check-update": prints the status line; 0 when the check succeeded, else 2.
int run_check_update_mode(const UpdaterEnv& env, const std::optional<std::string>& override_url);

// "--apply-update": checks, installs a newer release and, unless told not to, starts it.
int run_apply_update_mode(const UpdaterEnv& env, const std::optional<std::string>& override_url,
                          RelaunchChoice relaunch_choice);

// The one-line JSON status of a check, without the line feed.
std::string update_status_line(const UpdateInfo& info);

}  // namespace tavi
