#pragma once
// A copy of the client installed by the system's package manager: a file named
// PACKAGE_MANAGED_MARKER beside the executable (the Debian package ships it in /usr/lib/tavi/).
// Such a folder belongs to the package manager, and so does what the package registers: the
// updater installs nothing there, and the client registers no tavi:// handler of its own (the
// package's desktop entry handles the scheme).

#include <string>
#include <string_view>

namespace tavi {

inline constexpr std::string_view PACKAGE_MANAGED_MARKER = "package-managed";

// Whether the marker is a regular file in `executable`'s folder.
bool is_package_managed(const std::string& executable);

}  // namespace tavi
