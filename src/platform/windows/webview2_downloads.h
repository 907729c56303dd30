#pragma once
// The view's downloads on the main window's taskbar button: ICoreWebView2_4's DownloadStarting
// gives each download's operation, whose BytesReceived over TotalBytesToReceive (none when the
// server gave no size) is combined over the downloads that run (kits/task_progress.h). The bar is
// given at most once per PROGRESS_INTERVAL_MS while data arrives, at once when a download starts,
// and taken away when the last one ends, completed or interrupted. The runtime's own download UI
// is left as it is. Main thread only.

#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <vector>

#include "platform/windows/webview2_com.h"

namespace tavi::platform {

class WebView2Downloads final : public std::enable_shared_from_this<WebView2Downloads> {
public:
    static constexpr UINT PROGRESS_INTERVAL_MS = 100;
    // The timer of `window` that carries a due announcement; its WM_TIMER goes to on_timer().
    static constexpr UINT_PTR PROGRESS_TIMER_ID = 0x77763222;

    // `window` is the view's parent: the bar goes on its top-level window's button.
    explicit WebView2Downloads(HWND window) : window_(window) {}
    ~WebView2Downloads();
    WebView2Downloads(const WebView2Downloads&) = delete;
    WebView2Downloads& operator=(const WebView2Downloads&) = delete;

    // Follows the view's downloads; a runtime without ICoreWebView2_4 has none to follow (S_OK).
    HRESULT attach(ICoreWebView2* view);
    // Stops following them (the view goes): the bar is taken away.
    void detach();
    void on_timer();

private:
    struct Running {
        webview2::ComRef<ICoreWebView2DownloadOperation> operation;
        EventRegistrationToken bytes_token{};
        EventRegistrationToken state_token{};
    };

    void on_started(ICoreWebView2DownloadStartingEventArgs* args);
    void on_state_changed(ICoreWebView2DownloadOperation* operation);
    void schedule();
    void show_now();
    void forget(Running& running);

    const HWND window_;
    webview2::ComRef<ICoreWebView2_4> view_;
    EventRegistrationToken starting_token_{};
    std::vector<Running> running_;
    bool timer_ = false;
};

}  // namespace tavi::platform
