#pragma once
// The desktop kits of this platform, made only by the entry point (the composition root).
//
// Windows: a Win32 window and message loop, WebView2, Shell_NotifyIcon.
// Linux:   GTK 3 on the GLib main loop with the X11 backend forced, WebKitGTK 4.1, and a
//          StatusNotifierItem over D-Bus (GIO's GDBus).

#include <memory>

#include "common/result.h"
#include "kits/tray_kit.h"
#include "kits/web_view_kit.h"
#include "kits/window_kit.h"

namespace tavi::platform {

// The event loop of the calling thread, which must be the process's first (main) thread: made
// on any other thread it fails. No window exists yet; the display is opened by the first
// create_window (or monitors) call.
Result<std::unique_ptr<EventLoop>> create_event_loop();

// The web-view kit; views are built inside windows of the event loop above.
std::unique_ptr<WebViewKit> create_web_view_kit();

// The tray kit; icons are made once the event loop runs.
std::unique_ptr<TrayKit> create_tray_kit();

}  // namespace tavi::platform
