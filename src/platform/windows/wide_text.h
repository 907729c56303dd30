#pragma once
// UTF-8 <-> UTF-16 at the edge of the Win32 API.

#include <string>
#include <string_view>

namespace tavi::platform {

std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

}  // namespace tavi::platform
