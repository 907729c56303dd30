/*
 * Keeps a list of running downloads, fed by WebView2 event handlers, and turns it into one
 * combined figure for the taskbar. A starting download is added with two subscriptions of its own
 * and leaves the list when its state is no longer in progress. Byte events only arm a timer; when
 * it fires, the counters are read afresh from every listed operation. The handlers hold weak
 * pointers, so one that runs after the object is gone does nothing.
 */
#include "platform/windows/webview2_downloads.h"

#include <algorithm>
#include <optional>

#include "kits/task_progress.h"
#include "platform/windows/taskbar_progress.h"

namespace tavi::platform {
namespace {

using namespace webview2;

// A failed or negative count reads as 0, and a total of 0 or less means no expected size: 500
// received of -1 gives 500 and nullopt.
TransferShare share_of(ICoreWebView2DownloadOperation* operation) {
    INT64 received = 0;
    INT64 total = 0;
    if (FAILED(operation->get_BytesReceived(&received)) || received < 0) received = 0;
    if (FAILED(operation->get_TotalBytesToReceive(&total))) total = 0;
    // The runtime gives 0 where the server sent no size.
    return {.received = static_cast<uint64_t>(received),
            .expected = total > 0 ? std::optional<uint64_t>(static_cast<uint64_t>(total)) : std::nullopt};
}

}  // namespace

WebView2Downloads::~WebView2Downloads() { detach(); }

// The object must already be owned by a shared_ptr, or weak_from_this() is empty and the handlers
// do nothing. Detaching first drops the subscription to an earlier view.
HRESULT WebView2Downloads::attach(ICoreWebView2* view) {
    detach();
    auto view4 = ComRef<ICoreWebView2>::borrowed(view).query<ICoreWebView2_4>(IID_ICoreWebView2_4);
    if (!view4) return S_OK;
    auto handler = make_handler<TAVI_WEBVIEW2_HANDLER(DownloadStartingEventHandler)>(
        [weak = weak_from_this()](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            if (auto self = weak.lock(); self && args != nullptr) self->on_started(args);
            return S_OK;
        });
    const HRESULT added = view4->add_DownloadStarting(handler.get(), &starting_token_);
    if (FAILED(added)) return added;
    // Kept only once the registration succeeded, so detach() never removes a token that was not
    // given.
    view_ = std::move(view4);
    return S_OK;
}

void WebView2Downloads::detach() {
    for (Running& running : running_) forget(running);
    // Read before the list is cleared: the bar is withdrawn only if a download was listed.
    const bool showing = !running_.empty();
    running_.clear();
    if (view_) view_->remove_DownloadStarting(starting_token_);
    view_.reset();
    if (timer_) KillTimer(window_, PROGRESS_TIMER_ID);
    timer_ = false;
    if (showing) show_taskbar_progress(GetAncestor(window_, GA_ROOT), ProgressSource::Downloads, {});
}

void WebView2Downloads::on_started(ICoreWebView2DownloadStartingEventArgs* args) {
    ComRef<ICoreWebView2DownloadOperation> operation;
    if (FAILED(args->get_DownloadOperation(operation.out())) || !operation) return;
    Running running{.operation = std::move(operation)};
    auto bytes = make_handler<TAVI_WEBVIEW2_HANDLER(BytesReceivedChangedEventHandler)>(
        [weak = weak_from_this()](ICoreWebView2DownloadOperation*, IUnknown*) {
            if (auto self = weak.lock()) self->schedule();
            return S_OK;
        });
    auto state = make_handler<TAVI_WEBVIEW2_HANDLER(StateChangedEventHandler)>(
        [weak = weak_from_this()](ICoreWebView2DownloadOperation* sender, IUnknown*) {
            if (auto self = weak.lock(); self && sender != nullptr) self->on_state_changed(sender);
            return S_OK;
        });
    if (FAILED(running.operation->add_BytesReceivedChanged(bytes.get(), &running.bytes_token))) return;
    // Both subscriptions or neither: each entry in running_ has two valid tokens, which forget()
    // relies on.
    if (FAILED(running.operation->add_StateChanged(state.get(), &running.state_token))) {
        running.operation->remove_BytesReceivedChanged(running.bytes_token);
        return;
    }
    running_.push_back(std::move(running));
    show_now();
}

void WebView2Downloads::on_state_changed(ICoreWebView2DownloadOperation* operation) {
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    if (FAILED(operation->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return;
    const auto ended =
        std::ranges::find_if(running_, [operation](const Running& r) { return r.operation.get() == operation; });
    if (ended == running_.end()) return;
    forget(*ended);
    running_.erase(ended);
    // While others run, the change waits for the timer; after the last one, the pending timer is
    // dropped and the empty list is announced at once.
    if (!running_.empty()) return schedule();
    if (timer_) KillTimer(window_, PROGRESS_TIMER_ID);
    timer_ = false;
    show_now();
}

// Data arrives in many small pieces: one announcement per interval carries the latest figure.
void WebView2Downloads::schedule() {
    // A running timer is not restarted, so steady data cannot postpone it. If SetTimer fails,
    // timer_ stays false and the next event tries again.
    if (!timer_) timer_ = SetTimer(window_, PROGRESS_TIMER_ID, PROGRESS_INTERVAL_MS, nullptr) != 0;
}

void WebView2Downloads::on_timer() {
    // Win32 timers repeat until killed; this makes each one fire once.
    if (timer_) KillTimer(window_, PROGRESS_TIMER_ID);
    timer_ = false;
    show_now();
}

void WebView2Downloads::show_now() {
    std::vector<TransferShare> shares;
    for (const Running& running : running_) shares.push_back(share_of(running.operation.get()));
    show_taskbar_progress(GetAncestor(window_, GA_ROOT), ProgressSource::Downloads, combined_transfers(shares));
}

void WebView2Downloads::forget(Running& running) {
    running.operation->remove_BytesReceivedChanged(running.bytes_token);
    running.operation->remove_StateChanged(running.state_token);
}

}  // namespace tavi::platform
