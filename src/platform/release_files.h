#pragma once
// Which entries of a release manifest name this platform's program files.
//
// Windows: the binary entry is "tavi.exe" and the web-view loader "WebView2Loader.dll" ships
//          beside it.
// Linux:   the binary entry is "tavi" and the desktop module "tavi-desktop.so" ships beside it.

#include <optional>
#include <string_view>

namespace tavi::platform {

// The manifest name of the client's own executable, whatever the running file is called.
std::string_view binary_entry_name();

// The manifest name of the library that lives next to the executable and is updated with it.
std::optional<std::string_view> loader_entry_name();

// Whether that library works only beside the executable of its own build, so that an update
// must never leave a new one beside the old executable (the desktop module); a stable loader
// (WebView2Loader.dll) serves any executable.
bool loader_bound_to_build();

}  // namespace tavi::platform
