// The Win32 window kit under Wine (the end-to-end layer runs this binary on its X display): the
// main window (what it reports to the handler, its sizes, its minimum size, hiding and showing)
// and the monitors; the loop contract's cases (event_loop_contract_test.cpp) run in the same
// binary, with the message loop below as the nested one.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loop_test_support.h"
#include "platform/windows/main_window_win32.h"

namespace tavi {

// Takes messages for any window of this thread and returns once the queue is empty instead of
// waiting, so a handler can call it as a nested loop and carry on.
void loop_test::dispatch_pending_native_events() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

namespace {

using loop_test::HangGuard;
using loop_test::make_loop;
using loop_test::RecordingHandler;

WindowAttributes attributes() {
    WindowAttributes made;
    made.title = "Tavi";
    made.inner_size = {1280, 800};
    made.inner_size_unit = PixelUnit::Logical;
    made.min_inner_size = {820, 560};
    return made;
}

// Turns a client size into the size with the frame. The adjusted rectangle grows outwards from 0,
// so its left and top can be negative and the size has to come from the differences. The window's
// own styles and DPI are read because the frame depends on them; FALSE means there is no menu bar.
SIZE outer_size(HWND window, int width, int height) {
    RECT rect{0, 0, width, height};
    AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), GetDpiForWindow(window));
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// 96 DPI is a scale of one: at 144 DPI a logical 820 becomes 1230 pixels. MulDiv rounds to the
// nearest pixel.
int scaled(int logical, HWND window) { return MulDiv(logical, static_cast<int>(GetDpiForWindow(window)), 96); }

TEST(Win32MainWindow, OpensVisibleTitledTaviAtTheLogicalSizeWithItsMinimumFromTheFrame) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    auto window = loop->create_window(attributes());
    ASSERT_TRUE(window) << window.error();
    const HWND hwnd = platform::hwnd_of(**window);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    wchar_t title[16] = {};
    GetWindowTextW(hwnd, title, 16);
    EXPECT_EQ(std::wstring(title), L"Tavi");
    const WindowSize size = (*window)->client_size();
    EXPECT_EQ(size.width, static_cast<uint32_t>(scaled(1280, hwnd)));
    EXPECT_EQ(size.height, static_cast<uint32_t>(scaled(800, hwnd)));

    // Asks the window procedure directly, as Windows does during a resize; SendMessageW returns
    // with the structure filled in. The tracking limits are outer sizes, so the 820 by 560 client
    // minimum is scaled first and then given its frame.
    MINMAXINFO limits{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    const SIZE minimum = outer_size(hwnd, scaled(820, hwnd), scaled(560, hwnd));
    EXPECT_EQ(limits.ptMinTrackSize.x, minimum.cx);
    EXPECT_EQ(limits.ptMinTrackSize.y, minimum.cy);
}

TEST(Win32MainWindow, APhysicalSizeIsTakenAsItIsAndAPositionAsTheOuterCorner) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    WindowAttributes made = attributes();
    // Pixels must come back unscaled: at 144 DPI a logical 1001 would turn into 1502.
    made.inner_size = {1001, 703};
    made.inner_size_unit = PixelUnit::Physical;
    made.outer_position = WindowPoint{120, 90};
    auto window = loop->create_window(made);
    ASSERT_TRUE(window) << window.error();
    EXPECT_EQ((*window)->client_size().width, 1001u);
    EXPECT_EQ((*window)->client_size().height, 703u);
    EXPECT_EQ((*window)->outer_position().x, 120);
    EXPECT_EQ((*window)->outer_position().y, 90);
}

TEST(Win32MainWindow, CloseIsReportedNotObeyedAndSizeAndMoveReachTheHandler) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    auto window = loop->create_window(attributes());
    ASSERT_TRUE(window) << window.error();
    MainWindow& main_window = **window;
    const HWND hwnd = platform::hwnd_of(main_window);
    // The one expected script is posted by on_close, so the run returns 7 only after the close has
    // been reported.
    RecordingHandler handler(*loop, 1);
    handler.on_started = [&] {
        // SetWindowPos takes effect before it returns, while the close is posted and waits in the
        // queue until the loop gets to it, so size and move come first.
        SetWindowPos(hwnd, nullptr, 50, 60, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE);
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    };
    handler.on_close = [&] {
        EXPECT_TRUE(IsWindow(hwnd)) << "the close destroyed the window";
        main_window.hide();
        loop->proxy()->post_app_event(EvalScript{"after the close"});
    };
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"started", "close", "ended"}));
    EXPECT_GE(handler.resized, 1);
    EXPECT_GE(handler.moved, 1);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // Showing the window again after the run works only if it outlived the close, since
    // IsWindowVisible is false for a destroyed handle.
    main_window.show();
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST(Win32MainWindow, MaximisingMinimisingAndRestoringAreWhatTheCaptureReads) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    auto window = loop->create_window(attributes());
    ASSERT_TRUE(window) << window.error();
    MainWindow& main_window = **window;
    EXPECT_FALSE(main_window.is_maximized());
    main_window.maximize();
    EXPECT_TRUE(main_window.is_maximized());
    ::ShowWindow(platform::hwnd_of(main_window), SW_MINIMIZE);
    EXPECT_TRUE(main_window.is_minimized());
    // The window was maximised before it was minimised, and Windows can bring such a window back
    // maximised, so only the minimised state is checked here.
    main_window.restore();
    EXPECT_FALSE(main_window.is_minimized());
}

TEST(Win32EventLoop, ListsTheMonitorsFullRectangles) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    const std::vector<Monitor> monitors = loop->monitors();
    ASSERT_FALSE(monitors.empty());
    // These metrics give the primary monitor's full size, taskbar included, so the list must start
    // with the primary monitor and must not report the work area.
    EXPECT_EQ(monitors[0].width, static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(monitors[0].height, static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
}

}  // namespace
}  // namespace tavi
