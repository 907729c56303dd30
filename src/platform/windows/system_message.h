#pragma once
// The system's own sentence for a message code (a Win32 error, an HRESULT).

#include <windows.h>

#include <string>

namespace tavi::platform {

// The text FormatMessageW has for `code`, without the line break it ends with; empty when the
// system has none.
std::wstring system_message(DWORD code);

}  // namespace tavi::platform
