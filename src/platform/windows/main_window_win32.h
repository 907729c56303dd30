#pragma once
// What the Win32 window kit shares with the other desktop kits of this backend.

#include <windows.h>

#include "kits/window_kit.h"

namespace tavi::platform {

// The top-level window behind a main window made by this backend's event loop; nullptr for any
// other MainWindow. The window keeps ownership. Main thread only.
HWND hwnd_of(MainWindow& window);

}  // namespace tavi::platform
