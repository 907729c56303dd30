#pragma once
// The system's text for an HRESULT, for error values.

#include <windows.h>

#include <string>

namespace tavi::platform {

// "<the system's message> (0x80070002)"; "Unknown error (0x…)" when the system has none.
std::string hresult_text(HRESULT result);

}  // namespace tavi::platform
