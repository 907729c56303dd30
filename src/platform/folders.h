#pragma once
// Per-user folders and path composition. Paths are UTF-8 text.
//
// Windows: data folder %APPDATA%\Tavi (else .\Tavi); web profile %LOCALAPPDATA%\Tavi\WebView2
//          (then %APPDATA%, then .), which also holds the engine's cache.
// Linux:   data folder $XDG_CONFIG_HOME/Tavi (default ~/.config/Tavi, else ./Tavi); web profile
//          $XDG_DATA_HOME/Tavi/WebKit (default ~/.local/share), else ./Tavi/WebKit; the engine's
//          cache $XDG_CACHE_HOME/Tavi/WebKit (default ~/.cache), else ./Tavi/WebKit/cache.

#include <optional>
#include <string>
#include <string_view>

namespace tavi::platform {

// The data folder. Never created here and never fails: each writer creates it.
std::string data_folder();

// The browser profile folder of the web view (not created here).
std::string web_profile_folder();

// The folder of the web engine's cache, which may be deleted at any time (not created here).
std::string web_cache_folder();

// `folder` followed by the platform's separator and `name`.
std::string join_path(std::string_view folder, std::string_view name);

// The folder part of a path, or nullopt when the path has none.
std::optional<std::string> parent_folder(std::string_view path);

}  // namespace tavi::platform
