// This build has no Windows desktop kits yet: the client starts, logs why it cannot open its
// window, releases what it took and ends with exit code 0, as after any failed window creation.

#include "kits/desktop_kits.h"

namespace tavi::platform {

Result<std::unique_ptr<EventLoop>> create_event_loop() {
    return failure("no window kit in this build");
}

std::unique_ptr<WebViewKit> create_web_view_kit() {
    return nullptr;
}

std::unique_ptr<TrayKit> create_tray_kit() {
    return nullptr;
}

}  // namespace tavi::platform
