#include <string>
#include <vector>

#include "common/text.h"
#include "platform/env.h"
#include "platform/folders.h"
#include "platform/linux/xdg_base_folder.h"

namespace tavi::platform {

std::optional<std::string> xdg_base_folder(std::string_view variable, std::string_view home_relative) {
    if (auto value = get_env(variable); value && !value->empty() && value->front() == '/') return value;
    if (auto home = get_env("HOME"); home && !home->empty()) return join_path(*home, home_relative);
    return std::nullopt;
}

namespace {

std::vector<std::string> absolute_folders(std::string_view list) {
    std::vector<std::string> folders;
    for (std::string_view folder : text::split(list, ':')) {
        if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
    }
    return folders;
}

}  // namespace

std::vector<std::string> xdg_base_folder_list(std::string_view variable, std::string_view defaults) {
    if (auto value = get_env(variable)) {
        if (auto folders = absolute_folders(*value); !folders.empty()) return folders;
    }
    return absolute_folders(defaults);
}

std::string data_folder() {
    if (auto config = xdg_base_folder("XDG_CONFIG_HOME", ".config")) return join_path(*config, "Tavi");
    return join_path(".", "Tavi");
}

std::string web_profile_folder() {
    if (auto data = xdg_base_folder("XDG_DATA_HOME", ".local/share"))
        return join_path(join_path(*data, "Tavi"), "WebKit");
    return join_path(join_path(".", "Tavi"), "WebKit");
}

std::string web_cache_folder() {
    if (auto cache = xdg_base_folder("XDG_CACHE_HOME", ".cache")) return join_path(join_path(*cache, "Tavi"), "WebKit");
    return join_path(join_path(join_path(".", "Tavi"), "WebKit"), "cache");
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

std::optional<std::string> parent_folder(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    if (slash == 0) return std::string("/");
    return std::string(path.substr(0, slash));
}

}  // namespace tavi::platform
