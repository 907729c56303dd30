#pragma once
// The tavi:// handler in the registry, under HKCU\Software\Classes\tavi, written with reg.exe.

#include <string>
#include <string_view>

namespace tavi::platform {

// "\"<exe>\" -- \"%1\"": the command value, which the shell runs with the link in place of %1.
std::string registry_command_text(std::string_view executable);

}  // namespace tavi::platform
