#include "platform/windows/registry_read.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace tavi::platform {

std::optional<std::string> read_user_registry_string(const wchar_t* subkey, const wchar_t* value_name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        const LSTATUS status =
            RegGetValueW(HKEY_CURRENT_USER, subkey, value_name, RRF_RT_REG_SZ, nullptr, value.data(), &bytes);
        if (status == ERROR_MORE_DATA) {
            // The value grew between two reads at most: the size asked for is the size to take.
            value.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        if (status != ERROR_SUCCESS) return std::nullopt;
        value.resize(bytes / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0') value.pop_back();
        return to_utf8(value);
    }
}

}  // namespace tavi::platform
