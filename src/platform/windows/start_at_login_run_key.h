#pragma once
// Starting with the session through the Run key of the current user, read through the registry
// functions and written with reg.exe.

#include <optional>
#include <string>
#include <string_view>

namespace tavi::platform {

inline constexpr std::string_view RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view RUN_VALUE = "Tavi";

// "\"<exe>\" --hidden": the value's data.
std::string run_value_command(std::string_view executable);

// The program a command starts: the quoted first part, or the text up to the first space.
std::string program_of_command(std::string_view command);

}  // namespace tavi::platform
