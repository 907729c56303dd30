#include <string>

#include "platform/env.h"
#include "platform/folders.h"

namespace tavi::platform {

std::string data_folder() {
    if (auto appdata = get_env("APPDATA")) return join_path(*appdata, "Tavi");
    return join_path(".", "Tavi");
}

std::string web_profile_folder() {
    auto base = get_env("LOCALAPPDATA");
    if (!base) base = get_env("APPDATA");
    return join_path(join_path(base.value_or("."), "Tavi"), "WebView2");
}

// WebView2 keeps its cache inside the profile folder by itself.
std::string web_cache_folder() { return web_profile_folder(); }

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('\\');
    path.append(name);
    return path;
}

std::optional<std::string> parent_folder(std::string_view path) {
    const size_t separator = path.find_last_of("\\/");
    if (separator == std::string_view::npos) return std::nullopt;
    // "C:\tavi.exe" has the parent "C:\", not the drive-relative "C:".
    if (separator == 2 && path.size() > 2 && path[1] == ':') return std::string(path.substr(0, 3));
    if (separator == 0) return std::string(path.substr(0, 1));
    return std::string(path.substr(0, separator));
}

}  // namespace tavi::platform
