#include "platform/windows/path_root.h"

#include <cwchar>

namespace tavi::platform {
namespace {

// Where the path component that starts at `from` ends: at the next separator or the path's end.
size_t end_of_component(std::wstring_view path, size_t from) {
    while (from < path.size() && !is_path_separator(path[from])) ++from;
    return from;
}

}  // namespace

size_t path_root_length(std::wstring_view path) {
    const bool doubled = path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1]);
    if (doubled && path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') && is_path_separator(path[3])) {
        const std::wstring_view rest = path.substr(4);
        if (rest.size() >= 4 && _wcsnicmp(rest.data(), L"UNC", 3) == 0 && is_path_separator(rest[3])) {
            return end_of_component(path, end_of_component(path, 8) + 1);
        }
        return end_of_component(path, 4);
    }
    if (doubled) return end_of_component(path, end_of_component(path, 2) + 1);
    if (path.size() >= 2 && path[1] == L':') return 2;
    return 0;
}

}  // namespace tavi::platform
