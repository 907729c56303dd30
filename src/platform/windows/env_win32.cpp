/*
 * Reads and sets environment variables and finds the running executable's path, converting between
 * UTF-8 and the system's wide text. get_env asks for the length before it reads, while
 * executable_path grows its buffer until the path fits.
 */
#include <windows.h>

#include <vector>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {

namespace {

bool has_unpaired_surrogate(std::wstring_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one right after it: D83D DE00 passes, D83D alone does
            // not.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
    const std::wstring wide_name = to_wide(name);
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    // The size counts the terminating null, so a variable set to nothing gives 1, not 0.
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    // A value that grew between the two calls no longer fits and is reported as absent.
    if (length >= size) return std::nullopt;
    value.resize(length);
    if (has_unpaired_surrogate(value)) return std::nullopt;
    return to_utf8(value);
}

void set_env(std::string_view name, const std::optional<std::string>& value) {
    const std::wstring wide_name = to_wide(name);
    // Both the Win32 block and the C runtime's copy, so that getenv-based code agrees.
    if (value) {
        const std::wstring wide_value = to_wide(*value);
        SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str());
        _wputenv_s(wide_name.c_str(), wide_value.c_str());
    } else {
        SetEnvironmentVariableW(wide_name.c_str(), nullptr);
        _wputenv_s(wide_name.c_str(), L"");
    }
}

Result<std::string> executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return failure(system_error_text(static_cast<int>(GetLastError())));
        // A truncated path returns the whole buffer size, so only a smaller length is complete;
        // 260 characters then become 520.
        if (length < buffer.size()) return to_utf8(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tavi::platform
