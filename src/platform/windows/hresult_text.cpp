#include "platform/windows/hresult_text.h"

#include <cstdio>

#include "platform/windows/wide_text.h"

namespace tavi::platform {
namespace {

std::wstring system_message(DWORD code) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
    if (message != nullptr) LocalFree(message);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return text;
}

}  // namespace

std::string hresult_text(HRESULT result) {
    const DWORD code = static_cast<DWORD>(result);
    std::wstring text = system_message(code);
    // The Win32 error inside a FACILITY_WIN32 HRESULT, where the system knows only the code.
    if (text.empty() && HRESULT_FACILITY(result) == FACILITY_WIN32) text = system_message(HRESULT_CODE(result));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    return (text.empty() ? std::string("Unknown error") : to_utf8(text)) + " (" + hex + ")";
}

}  // namespace tavi::platform
