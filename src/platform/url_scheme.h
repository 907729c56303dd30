#pragma once
// Where this platform keeps a user's own handlers of URL schemes.
//
// Windows: the registry under HKCU\Software\Classes, written with reg.exe.
// Linux:   a desktop entry in $XDG_DATA_HOME/applications (default ~/.local/share/applications),
//          made the scheme's default handler with xdg-mime.

#include <optional>
#include <string>

namespace tavi::platform {

enum class UrlSchemeStore { WindowsRegistry, FreedesktopMime };

UrlSchemeStore url_scheme_store();

// The user's desktop-entry folder; nullopt where the platform has none (Windows) or when neither
// XDG_DATA_HOME nor HOME gives one.
std::optional<std::string> user_applications_folder();

}  // namespace tavi::platform
