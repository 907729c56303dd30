#pragma once
// The page side of the WebView2 view's message channel.

#include <string_view>

namespace tavi::platform {

// The script the Windows kit registers before every other document-start script, so that
// `window.ipc.postMessage` exists when they run. The Linux kit registers its own equivalent.
inline constexpr std::string_view WEBVIEW2_IPC_SCRIPT =
    "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s=> "
    "window.chrome.webview.postMessage(s) }) });";

}  // namespace tavi::platform
