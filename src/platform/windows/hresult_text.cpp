#include "platform/windows/hresult_text.h"

#include <cstdio>

#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {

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
