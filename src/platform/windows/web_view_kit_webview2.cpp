// The web-view kit of the Windows desktop: the WebView2 view inside the Win32 main window.

#include "kits/desktop_kits.h"
#include "platform/windows/main_window_win32.h"
#include "platform/windows/web_view_webview2.h"

namespace tavi::platform {
namespace {

class WebView2Kit final : public WebViewKit {
public:
    Result<std::unique_ptr<WebView>> create_web_view(MainWindow& window, WebViewConfig config) override {
        const HWND parent = hwnd_of(window);
        if (parent == nullptr) return failure("the window was not made by this build's window kit");
        return create_webview2_view(parent, std::move(config));
    }
};

}  // namespace

std::unique_ptr<WebViewKit> create_web_view_kit() { return std::make_unique<WebView2Kit>(); }

}  // namespace tavi::platform
