#pragma once
// The root of a Windows path: the part that names a drive or a share and cannot be created.

#include <cstddef>
#include <string_view>

namespace tavi::platform {

inline bool is_path_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// How many characters of the path are its root: "C:", "\\server\share", "\\?\C:",
// "\\?\UNC\server\share" (and the same with "\\.\"); 0 for a relative path or one rooted at the
// current drive ("\dir").
size_t path_root_length(std::wstring_view path);

}  // namespace tavi::platform
