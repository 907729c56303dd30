#pragma once
// The system's own sentence for a message code (a Win32 error, an HRESULT).

#include <windows.h>

#include <expected>
#include <string>

namespace tavi::platform {

// The text FormatMessageW has for `code`, without the line break it ends with; empty when the
// system has none.
std::wstring system_message(DWORD code);

// system_error_text of GetLastError(), and that text as a failure.
std::string last_error_text();
std::unexpected<std::string> last_error();

}  // namespace tavi::platform
