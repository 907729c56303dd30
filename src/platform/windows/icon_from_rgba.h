#pragma once
// An icon from straight-alpha RGBA pixels, for the tray icon and the taskbar overlay.

#include <cstdint>

#include "common/result.h"
#include "platform/windows/window_handle.h"

namespace tavi::platform {

// `size` x `size` pixels, rows from top to bottom, 4 bytes each. The error names what failed.
Result<IconHandle> icon_from_rgba(const uint8_t* rgba, uint32_t size);

}  // namespace tavi::platform
