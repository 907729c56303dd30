#pragma once
// The system's record of an installed copy, kept in step by an update of the copy's files.
//
// Windows: the per-user installer's uninstall entry ("Apps & Features"), the key
//          Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavi under HKCU (or HKLM), read and
//          written with reg.exe (windows/installation_entry_uninstall_key.cpp).
// Linux:   none; a packaged copy is updated by its package manager (linux/installation_entry_none.cpp).

#include <string>
#include <string_view>

#include "platform/process.h"

namespace tavi::platform {

// After `executable` and the files beside it were replaced by version `version`: where an
// installation entry names the executable's folder as its location, its version and size are
// made those of the files now there. A copy that no entry names (a portable one) is left alone;
// a failure to write is ignored (the entry only describes the copy).
void update_installation_entry(const std::string& executable, std::string_view version, const ProcessRunner& run);

}  // namespace tavi::platform
