// This build has no web-view kit yet: start-up logs "webview build failed" and ends with exit
// code 0, as after any failed view creation.

#include "kits/desktop_kits.h"

namespace tavi::platform {

std::unique_ptr<WebViewKit> create_web_view_kit() {
    return nullptr;
}

}  // namespace tavi::platform
