#pragma once
// The desktop id of the installed application entry (resources/linux/example.tavi.Tavi.desktop):
// the autostart entry takes its name, and docks find the launcher by it.

#include <string_view>

namespace tavi::platform {

inline constexpr std::string_view DESKTOP_ID = "example.tavi.Tavi";

}  // namespace tavi::platform
