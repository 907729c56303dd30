#pragma once
// Starting this client with the user's session, hidden in the tray: the entry names the
// executable with "--hidden".
//
// Windows: the value "Tavi" under HKCU\Software\Microsoft\Windows\CurrentVersion\Run holding
//          "\"<exe>\" --hidden", written and removed with reg.exe (windows/start_at_login_run_key.cpp).
// Linux:   $XDG_CONFIG_HOME/autostart/<desktop id>.desktop (default ~/.config/autostart), written
//          whole by a rename and removed when off (linux/start_at_login_xdg.cpp).

#include <string>

#include "common/result.h"

#include "platform/process.h"

namespace tavi::platform {

inline constexpr std::string_view START_HIDDEN_OPTION = "--hidden";

// Whether the entry exists (and, on Linux, is not switched off by the desktop).
bool starts_at_login(const ProcessRunner& run);

// Writes the entry for `executable` or removes it; the state afterwards, so false when it could
// not be written. A failure, with nothing written, where no entry can start `executable` as it is
// named (Linux: a path that a reader of autostart entries refuses).
Result<bool> set_start_at_login(bool on, const std::string& executable, const ProcessRunner& run);

// An entry that names another program which no longer exists (this copy moved since the entry
// was written) is written again for `executable`; any other entry, or none, is left as it is.
void correct_start_at_login(const std::string& executable, const ProcessRunner& run);

}  // namespace tavi::platform
