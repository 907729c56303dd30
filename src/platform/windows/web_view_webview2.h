#pragma once
// The WebView2 view inside a Win32 window, for the web-view kit of this backend (and for the
// tests' host harness, which builds it in a plain window of its own).

#include <windows.h>

#include <memory>

#include "common/result.h"
#include "kits/web_view_kit.h"

namespace tavi::platform {

// Builds the view filling `parent`'s client area and following its size, focus and position
// (the window is subclassed for that). Initialises COM apartment-threaded on the calling thread,
// which must own `parent` and pump its messages; returns once the view exists and its first
// content is on its way, or has failed, pumping the thread's messages meanwhile. The error is the
// system's text for the failing HRESULT. The view must go before `parent` is destroyed.
Result<std::unique_ptr<WebView>> create_webview2_view(HWND parent, WebViewConfig config);

}  // namespace tavi::platform
