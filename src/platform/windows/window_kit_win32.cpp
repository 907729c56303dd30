// The window kit over Win32: one message loop (GetMessageW) on the process's first thread.
//
// The proxy is the portable event queue. Its wake hook posts one message to a message-only
// window of the loop, which drains the queue on the main thread; the queue holds the events, the
// message only wakes the loop. While the loop is idle the thread sleeps in GetMessageW: no
// timers, no polling.
//
// The process declares per-monitor-v2 DPI awareness in its manifest; every size and position
// here is in physical pixels, and logical sizes are scaled by the window's own DPI.
//
// OLE (drag and drop, the clipboard and accessibility in the view) is initialised on the main
// thread when the first window is made, and uninitialised with the loop.

#include <windows.h>

#include <dwmapi.h>
#include <ole2.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kits/desktop_kits.h"
#include "kits/event_queue.h"
#include "platform/files.h"
#include "platform/windows/main_window_win32.h"
#include "platform/windows/system_message.h"
#include "platform/windows/taskbar_overlay.h"
#include "platform/windows/taskbar_progress.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/window_class.h"
#include "platform/windows/window_handle.h"

namespace tavi::platform {
namespace {

constexpr wchar_t MAIN_WINDOW_CLASS[] = L"TaviMainWindow";
constexpr wchar_t LOOP_WINDOW_CLASS[] = L"TaviLoopWindow";
constexpr UINT WM_TAVI_DRAIN = WM_APP + 1;
constexpr UINT WM_TAVI_STARTED = WM_APP + 2;
constexpr DWORD MAIN_WINDOW_STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD MAIN_WINDOW_EX_STYLE = 0;
// DWMWA_USE_IMMERSIVE_DARK_MODE; older headers do not name it. Windows 10 before 20H1 knows the
// same attribute by the number before it.
constexpr DWORD DARK_TITLE_BAR_ATTRIBUTE = 20;
constexpr DWORD DARK_TITLE_BAR_ATTRIBUTE_BEFORE_20H1 = 19;
constexpr UINT ICON_RESOURCE_ID = 1;
constexpr COLORREF CLIENT_BACKGROUND = RGB(0x10, 0x12, 0x16);

// Read at static initialisation, which runs on the process's first thread before the entry point.
const DWORD main_thread_id = GetCurrentThreadId();

int scaled(uint32_t logical, UINT dpi) {
    return MulDiv(static_cast<int>(logical), static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The outer size of a window whose client area is `width` x `height` physical pixels.
SIZE outer_size_for(int width, int height, UINT dpi) {
    RECT rect{0, 0, width, height};
    AdjustWindowRectExForDpi(&rect, MAIN_WINDOW_STYLE, FALSE, MAIN_WINDOW_EX_STYLE, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// A close or a session's end asked for before the loop runs (while the view is being built, say):
// no handler hears it then, so it is held and delivered once the loop has started.
struct HeldClose {
    bool held = false;
    bool session_ended = false;
};

// The main window: a top-level window whose close button is reported, never obeyed, and whose
// size and position changes are reported to the loop's handler.
class Win32MainWindow final : public MainWindow {
public:
    Win32MainWindow(std::shared_ptr<LoopDispatch> dispatch, std::shared_ptr<HeldClose> held_close,
                    const WindowAttributes& attributes)
        : dispatch_(std::move(dispatch)),
          held_close_(std::move(held_close)),
          min_inner_size_(attributes.min_inner_size) {}

    Status create(const WindowAttributes& attributes) {
        const UINT system_dpi = GetDpiForSystem();
        const SIZE first =
            outer_size_for(inner_width(attributes, system_dpi), inner_height(attributes, system_dpi), system_dpi);
        const int x = attributes.outer_position ? attributes.outer_position->x : CW_USEDEFAULT;
        const int y = attributes.outer_position ? attributes.outer_position->y : CW_USEDEFAULT;
        const std::wstring title = to_wide(attributes.title);
        window_ =
            WindowHandle(CreateWindowExW(MAIN_WINDOW_EX_STYLE, MAIN_WINDOW_CLASS, title.c_str(), MAIN_WINDOW_STYLE, x,
                                         y, first.cx, first.cy, nullptr, nullptr, instance(), this));
        if (!window_) return failure(last_error_text());

        // The window's own DPI is known only now (it follows the monitor it landed on).
        const UINT dpi = GetDpiForWindow(window_.get());
        if (dpi != system_dpi) {
            const SIZE outer = outer_size_for(inner_width(attributes, dpi), inner_height(attributes, dpi), dpi);
            SetWindowPos(window_.get(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (attributes.prefer_dark_theme) prefer_dark_title_bar();
        if (attributes.visible) {
            // A maximised window is shown so at once, never at its normal size first.
            ::ShowWindow(window_.get(), attributes.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        } else if (attributes.maximized) {
            maximize();  // kept for the first show()
        }
        return {};
    }

    HWND hwnd() const { return window_.get(); }

    bool is_minimized() const override { return IsIconic(window_.get()) != FALSE; }
    bool is_maximized() const override { return IsZoomed(window_.get()) != FALSE; }

    WindowSize client_size() const override {
        RECT rect{};
        GetClientRect(window_.get(), &rect);
        return {static_cast<uint32_t>(std::max<LONG>(0, rect.right - rect.left)),
                static_cast<uint32_t>(std::max<LONG>(0, rect.bottom - rect.top))};
    }

    WindowPoint outer_position() const override {
        RECT rect{};
        GetWindowRect(window_.get(), &rect);
        return {rect.left, rect.top};
    }

    // A window not shown yet (a hidden start) is maximised as it is first shown: SW_MAXIMIZE
    // would show it now.
    void maximize() override {
        if (!IsWindowVisible(window_.get()) && !ever_shown()) {
            maximize_when_shown_ = true;
            return;
        }
        ::ShowWindow(window_.get(), SW_MAXIMIZE);
    }

    void show() override {
        if (IsWindowVisible(window_.get())) return;
        ::ShowWindow(window_.get(), std::exchange(maximize_when_shown_, false) ? SW_SHOWMAXIMIZED : SW_SHOW);
    }

    void hide() override { ::ShowWindow(window_.get(), SW_HIDE); }

    void restore() override {
        if (IsIconic(window_.get())) ::ShowWindow(window_.get(), SW_RESTORE);
    }

    void focus() override {
        show();
        if (GetForegroundWindow() == window_.get()) return;
        SetForegroundWindow(window_.get());
    }

    bool is_visible() const override { return IsWindowVisible(window_.get()) != FALSE; }

    bool is_in_front() const override {
        return IsWindowVisible(window_.get()) && GetForegroundWindow() == window_.get();
    }

    // The taskbar button flashes until the window comes to the foreground.
    void request_attention() override {
        FLASHWINFO flash{};
        flash.cbSize = sizeof flash;
        flash.hwnd = window_.get();
        flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
        FlashWindowEx(&flash);
    }

    void set_badge(const WindowBadge& badge) override { overlay_.show(window_.get(), badge); }
    void set_progress(ProgressSource source, const TaskProgress& part) override {
        show_taskbar_progress(window_.get(), source, part);
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = owner_of<Win32MainWindow>(window, message, lparam);
        if (self != nullptr) {
            if (const auto handled = self->handle(window, message, wparam, lparam)) return *handled;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

private:
    // Where the system has no dark title bar both attributes are refused; the light one stays.
    void prefer_dark_title_bar() {
        const BOOL dark = TRUE;
        if (SUCCEEDED(DwmSetWindowAttribute(window_.get(), DARK_TITLE_BAR_ATTRIBUTE, &dark, sizeof dark))) return;
        (void)DwmSetWindowAttribute(window_.get(), DARK_TITLE_BAR_ATTRIBUTE_BEFORE_20H1, &dark, sizeof dark);
    }

    static int inner_width(const WindowAttributes& attributes, UINT dpi) {
        if (attributes.inner_size_unit == PixelUnit::Physical) return static_cast<int>(attributes.inner_size.width);
        return scaled(attributes.inner_size.width, dpi);
    }
    static int inner_height(const WindowAttributes& attributes, UINT dpi) {
        if (attributes.inner_size_unit == PixelUnit::Physical) return static_cast<int>(attributes.inner_size.height);
        return scaled(attributes.inner_size.height, dpi);
    }

    bool ever_shown() const { return shown_once_; }

    std::optional<LRESULT> handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == taskbar_button_created_ && taskbar_button_created_ != 0) {
            overlay_.show_again(window);
            show_taskbar_progress_again(window);
            return 0;
        }
        switch (message) {
            case WM_SHOWWINDOW:
                if (wparam != FALSE) shown_once_ = true;
                return std::nullopt;
            case WM_GETMINMAXINFO: {
                const UINT dpi = GetDpiForWindow(window);
                const SIZE minimum =
                    outer_size_for(scaled(min_inner_size_.width, dpi), scaled(min_inner_size_.height, dpi), dpi);
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                info->ptMinTrackSize = {minimum.cx, minimum.cy};
                return 0;
            }
            case WM_DPICHANGED: {
                const auto* suggested = reinterpret_cast<const RECT*>(lparam);
                SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_SIZE: dispatch_->deliver([](LoopHandler& handler) { handler.on_window_resized(); }); return 0;
            case WM_MOVE: dispatch_->deliver([](LoopHandler& handler) { handler.on_window_moved(); }); return 0;
            case WM_CLOSE:
                // The handler decides between hiding and quitting; the window is never destroyed here.
                if (!dispatch_->attached()) {
                    held_close_->held = true;
                    return 0;
                }
                dispatch_->deliver([](LoopHandler& handler) { handler.on_close_requested(); });
                return 0;
            case WM_QUERYENDSESSION: return TRUE;
            case WM_ENDSESSION:
                // The session ends, or an installer asks the client to make way (ENDSESSION_CLOSEAPP,
                // as the Restart Manager does): the state is saved and the process ends, as on Quit.
                if (wparam == FALSE) return 0;
                if (!dispatch_->attached()) {
                    held_close_->session_ended = true;
                    return 0;
                }
                dispatch_->deliver([](LoopHandler& handler) { handler.on_app_event(Quit{}); });
                return 0;
            case WM_NCDESTROY: SetWindowLongPtrW(window, GWLP_USERDATA, 0); return std::nullopt;
            default: return std::nullopt;
        }
    }

    std::shared_ptr<LoopDispatch> dispatch_;
    std::shared_ptr<HeldClose> held_close_;
    WindowSize min_inner_size_;
    UINT taskbar_button_created_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
    TaskbarOverlay overlay_;
    bool maximize_when_shown_ = false;
    bool shown_once_ = false;
    WindowHandle window_;  // last: destroyed first, while the overlay is still there
};

// The loop's own message-only window: the target of the proxy's wake-up.
class LoopWindow {
public:
    using Handler = std::function<void(UINT message)>;

    Status create(Handler handler) {
        handler_ = std::move(handler);
        window_ = WindowHandle(
            CreateWindowExW(0, LOOP_WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance(), this));
        if (!window_) return failure(last_error_text());
        return {};
    }

    HWND hwnd() const { return window_.get(); }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = owner_of<LoopWindow>(window, message, lparam);
        if (self != nullptr && (message == WM_TAVI_DRAIN || message == WM_TAVI_STARTED)) {
            self->handler_(message);
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

private:
    Handler handler_;
    WindowHandle window_;
};

class Win32EventLoop final : public EventLoop {
public:
    Win32EventLoop() : dispatch_(std::make_shared<LoopDispatch>()), held_close_(std::make_shared<HeldClose>()) {}
    ~Win32EventLoop() override {
        if (ole_initialized_) OleUninitialize();
    }
    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    Status start() {
        if (auto made = loop_window_.create([this](UINT message) { on_message(message); }); !made) return made;
        // A post from a thread that outlives the loop finds the window gone: PostMessageW then
        // fails, and the queue was closed first anyway.
        const HWND target = loop_window_.hwnd();
        queue_ = std::make_shared<EventQueue>(dispatch_, [target] { PostMessageW(target, WM_TAVI_DRAIN, 0, 0); });
        return {};
    }

    ProxyRef proxy() override { return queue_; }

    std::vector<Monitor> monitors() override {
        std::vector<Monitor> found;
        EnumDisplayMonitors(
            nullptr, nullptr,
            [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
                MONITORINFO info{};
                info.cbSize = sizeof info;
                if (GetMonitorInfoW(monitor, &info)) {
                    const RECT& area = info.rcMonitor;
                    const RECT& work = info.rcWork;
                    UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
                    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)))
                        dpi_x = USER_DEFAULT_SCREEN_DPI;
                    reinterpret_cast<std::vector<Monitor>*>(data)->push_back({
                        .x = area.left,
                        .y = area.top,
                        .width = static_cast<uint32_t>(std::max<LONG>(0, area.right - area.left)),
                        .height = static_cast<uint32_t>(std::max<LONG>(0, area.bottom - area.top)),
                        .work_width = static_cast<uint32_t>(std::max<LONG>(0, work.right - work.left)),
                        .work_height = static_cast<uint32_t>(std::max<LONG>(0, work.bottom - work.top)),
                        .scale = static_cast<double>(dpi_x) / USER_DEFAULT_SCREEN_DPI,
                    });
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    Result<std::unique_ptr<MainWindow>> create_window(const WindowAttributes& attributes) override {
        // Refused only where the thread already is in another apartment; the window works without.
        if (!ole_initialized_) ole_initialized_ = SUCCEEDED(OleInitialize(nullptr));
        auto window = std::make_unique<Win32MainWindow>(dispatch_, held_close_, attributes);
        if (auto made = window->create(attributes); !made) return failure(made.error());
        return std::unique_ptr<MainWindow>(std::move(window));
    }

    void exit(int exit_code) override {
        exit_code_ = exit_code;
        dispatch_->attach(nullptr);
        PostQuitMessage(0);
    }

    int run(LoopHandler& handler) override {
        handler_ = &handler;
        PostMessageW(loop_window_.hwnd(), WM_TAVI_STARTED, 0, 0);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        queue_->close();
        handler.on_loop_ended();
        return exit_code_;
    }

private:
    void on_message(UINT message) {
        if (message == WM_TAVI_STARTED) {
            if (handler_ == nullptr) return;
            dispatch_->attach(handler_);
            dispatch_->deliver([](LoopHandler& handler) { handler.on_loop_started(); });
            if (std::exchange(held_close_->held, false)) {
                dispatch_->deliver([](LoopHandler& handler) { handler.on_close_requested(); });
            }
            if (std::exchange(held_close_->session_ended, false)) {
                dispatch_->deliver([](LoopHandler& handler) { handler.on_app_event(Quit{}); });
            }
        }
        queue_->drain();  // for the start: what was posted during start-up
    }

    std::shared_ptr<LoopDispatch> dispatch_;
    std::shared_ptr<HeldClose> held_close_;
    bool ole_initialized_ = false;
    LoopWindow loop_window_;
    std::shared_ptr<EventQueue> queue_;
    LoopHandler* handler_ = nullptr;
    int exit_code_ = 0;
};

Status register_classes() {
    // The executable's own icon (resource 1) for the taskbar and, at the small size, the title bar;
    // none in a test binary. Shared icons: the system keeps them for the process's life.
    const auto icon_at = [](int size_metric) {
        const int size = GetSystemMetrics(size_metric);
        return static_cast<HICON>(
            LoadImageW(instance(), MAKEINTRESOURCEW(ICON_RESOURCE_ID), IMAGE_ICON, size, size, LR_SHARED));
    };
    // Until the view covers it, the client area shows the view's own background colour, not white.
    const WindowClassLook main_look{.icon = icon_at(SM_CXICON),
                                    .small_icon = icon_at(SM_CXSMICON),
                                    .background = CreateSolidBrush(CLIENT_BACKGROUND)};
    if (auto done = register_window_class(MAIN_WINDOW_CLASS, &Win32MainWindow::procedure, main_look); !done)
        return done;
    return register_window_class(LOOP_WINDOW_CLASS, &LoopWindow::procedure);
}

}  // namespace

HWND hwnd_of(MainWindow& window) {
    auto* win32_window = dynamic_cast<Win32MainWindow*>(&window);
    return win32_window != nullptr ? win32_window->hwnd() : nullptr;
}

Result<std::unique_ptr<EventLoop>> create_event_loop() {
    if (GetCurrentThreadId() != main_thread_id) return failure("the event loop must be created on the main thread");
    // The manifest declares the awareness; systems without this context (Wine among them) refuse
    // the call and keep what the manifest gave.
    (void)SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    static const Status registered = register_classes();  // once per process
    if (!registered) return failure(registered.error());
    auto loop = std::make_unique<Win32EventLoop>();
    if (auto started = loop->start(); !started) return failure(started.error());
    return std::unique_ptr<EventLoop>(std::move(loop));
}

}  // namespace tavi::platform
