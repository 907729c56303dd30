// The Win32 window kit under Wine (the end-to-end layer runs this binary on its X display): the
// main window (what it reports to the handler, its sizes, its minimum size, hiding and showing, a
// maximised start, a close before the loop runs, the session's end), OLE on the loop's thread and
// the monitors; the loop contract's cases (event_loop_contract_test.cpp) run in the same binary,
// with the message loop below as the nested one.

#include <windows.h>

#include <ole2.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loop_test_support.h"
#include "platform/windows/main_window_win32.h"

namespace tavi {

// A null window takes the messages of every window on the calling thread, and the loop stops as
// soon as the queue is empty instead of waiting for more.
void loop_test::dispatch_pending_native_events() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

namespace {

using loop_test::HangGuard;
using loop_test::make_loop;
using loop_test::RecordingHandler;

// The common starting point, which tests change before creating a window. Its sizes are logical,
// so checks in pixels have to scale them by the window's DPI.
WindowAttributes attributes() {
    WindowAttributes made;
    made.title = "Tavi";
    made.inner_size = {1280, 800};
    made.inner_size_unit = PixelUnit::Logical;
    made.min_inner_size = {820, 560};
    return made;
}

// The outer size that gives a client area of width by height, using the window's own styles and
// DPI. The adjusted rectangle grows to the left and above zero as well, so the size is the
// difference of its edges and not right and bottom alone.
SIZE outer_size(HWND window, int width, int height) {
    RECT rect{0, 0, width, height};
    AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), GetDpiForWindow(window));
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// 96 DPI is a scale of 100%, so 820 logical pixels on a window at 144 DPI are 1230.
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

    // The window fills in its limits when it is asked, just as the system asks before a resize.
    // The tracking size covers the whole window with its frame, so the client minimum of 820 by
    // 560 is scaled first and then widened by the frame.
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
    // Scaling such a size by mistake would show on a display that isn't at 96 DPI: at 120 DPI,
    // 1001 would become 1251.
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
    // The single script expected is the one posted from on_close, so the loop can end only after
    // the close has been reported.
    RecordingHandler handler(*loop, 1);
    handler.on_started = [&] {
        // Both the place and the size change after the start, so the handler is there to hear of
        // them.
        SetWindowPos(hwnd, nullptr, 50, 60, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE);
        // Posted and not sent, so the close arrives on a later turn of the running loop and not
        // inside on_started.
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    };
    handler.on_close = [&] {
        EXPECT_TRUE(IsWindow(hwnd)) << "the close destroyed the window";
        main_window.hide();
        loop->proxy()->post_app_event(EvalScript{"after the close"});
    };
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"started", "close", "ended"}));
    // One change may be reported more than once, so the counts have only a lower bound.
    EXPECT_GE(handler.resized, 1);
    EXPECT_GE(handler.moved, 1);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // The window outlives the loop's run, and hiding it on close must leave it able to be shown
    // again.
    main_window.show();
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST(Win32MainWindow, ACloseAskedForBeforeTheLoopRunsIsActedOnOnceItHasStarted) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    auto window = loop->create_window(attributes());
    ASSERT_TRUE(window) << window.error();
    // As while the view is being built: a nested pump dispatches the close before the loop runs.
    SendMessageW(platform::hwnd_of(**window), WM_CLOSE, 0, 0);
    RecordingHandler handler(*loop, 1);
    // This script ends the loop, so the log also shows that the earlier close is delivered before
    // the exit and not lost behind it.
    handler.on_started = [&] { loop->proxy()->post_app_event(EvalScript{"end"}); };
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"started", "close", "ended"}));
}

TEST(Win32MainWindow, TheSessionsEndOrAnInstallersRequestToCloseTheAppQuitsTheClient) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    auto window = loop->create_window(attributes());
    ASSERT_TRUE(window) << window.error();
    const HWND hwnd = platform::hwnd_of(**window);
    // No script is ever posted here, so only a Quit event can end the loop.
    RecordingHandler handler(*loop, 1);
    handler.on_started = [&] {
        // The query only asks for consent. Answering TRUE must not quit yet, since the session's
        // end can still be called off.
        EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
        SendMessageW(hwnd, WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP);  // the end was called off
        EXPECT_EQ(handler.log, (std::vector<std::string>{"started"}));
        // A wParam of TRUE means the session really is ending. It is posted so that the running
        // loop dispatches it.
        PostMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    };
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"started", "quit", "ended"}));
}

TEST(Win32MainWindow, ASessionsEndAskedForBeforeTheLoopRunsQuitsOnceItHasStarted) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    auto window = loop->create_window(attributes());
    ASSERT_TRUE(window) << window.error();
    // As an installer asks while the view is being built: a nested pump dispatches both messages.
    const HWND hwnd = platform::hwnd_of(**window);
    EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
    SendMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    // Nothing is posted from on_started, so the loop can end only through the request made before
    // it ran. Were that forgotten, the guard would abort the test after 30 seconds.
    RecordingHandler handler(*loop, 1);
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"started", "quit", "ended"}));
}

// Each window's maximising, and whether it was visible already then (a computer-based-training
// hook hears of it just before it happens).
std::vector<std::pair<HWND, bool>> maximised_while_visible;

// For HCBT_MINMAX, wparam is the window and the low word of lparam the show command. The hook runs
// before the change, so the visibility read here is the one the window had until then. The result
// of the next hook is passed on because a nonzero one would forbid the change.
LRESULT CALLBACK record_maximising(int code, WPARAM wparam, LPARAM lparam) {
    const auto window = reinterpret_cast<HWND>(wparam);
    if (code == HCBT_MINMAX && (LOWORD(lparam) == SW_MAXIMIZE || LOWORD(lparam) == SW_SHOWMAXIMIZED)) {
        maximised_while_visible.emplace_back(window, IsWindowVisible(window) != FALSE);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(Win32MainWindow, AMaximisedStartIsShownMaximisedNotAtItsNormalSizeFirst) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    // The record is global, so a repeated run in the same process would otherwise start with old
    // entries.
    maximised_while_visible.clear();
    // The hook covers this thread alone, and its procedure lives in this process, so it needs no
    // module handle.
    const HHOOK hook = SetWindowsHookExW(WH_CBT, &record_maximising, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    WindowAttributes made = attributes();
    made.inner_size = {1001, 703};
    made.inner_size_unit = PixelUnit::Physical;
    made.outer_position = WindowPoint{120, 90};
    made.maximized = true;
    auto window = loop->create_window(made);
    // Removed before the checks, since a failed ASSERT returns from the test and would leave the
    // hook installed.
    UnhookWindowsHookEx(hook);
    ASSERT_TRUE(window) << window.error();
    const HWND hwnd = platform::hwnd_of(**window);
    EXPECT_TRUE((*window)->is_maximized());
    // Exactly one maximise, made while the window was still hidden. A window shown at its normal
    // size first would be recorded with true.
    EXPECT_EQ(maximised_while_visible, (std::vector<std::pair<HWND, bool>>{{hwnd, false}}));

    // Restoring gives the normal placement it was created with.
    ::ShowWindow(hwnd, SW_RESTORE);
    EXPECT_EQ((*window)->client_size().width, 1001u);
    EXPECT_EQ((*window)->outer_position().x, 120);
}

TEST(Win32EventLoop, TheWindowsThreadIsInitialisedForOleWhileTheLoopLives) {
    {
        // The inner scope destroys the window and then the loop before the check below it. The
        // loop is never run, so nothing here needs the hang guard.
        auto loop = make_loop();
        ASSERT_TRUE(loop);
        auto window = loop->create_window(attributes());
        ASSERT_TRUE(window) << window.error();
        // S_FALSE: OLE already initialised on this thread.
        EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
        // A call that returned S_FALSE counts as well, so it has to be balanced or OLE would stay
        // initialised after the loop has gone.
        OleUninitialize();
    }
    // S_OK is returned only when OLE was not yet initialised on this thread, so it proves that the
    // loop undid its own call.
    EXPECT_EQ(OleInitialize(nullptr), S_OK) << "the ended loop left OLE initialised";
    OleUninitialize();
}

TEST(Win32MainWindow, AWindowMadeHiddenStaysHiddenThroughAMaximiseAndShowsMaximised) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    WindowAttributes made = attributes();
    made.visible = false;
    auto window = loop->create_window(made);
    ASSERT_TRUE(window) << window.error();
    MainWindow& main_window = **window;
    const HWND hwnd = platform::hwnd_of(main_window);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(main_window.is_in_front());
    // A plain ShowWindow with SW_MAXIMIZE would also make the window visible, so the request has
    // to be kept until show() is called.
    main_window.maximize();
    EXPECT_FALSE(IsWindowVisible(hwnd)) << "a maximise must not show a hidden start's window";
    main_window.show();
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(main_window.is_maximized());
}

TEST(Win32MainWindow, InFrontOnlyWhileItIsTheForegroundWindow) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    auto window = loop->create_window(attributes());
    ASSERT_TRUE(window) << window.error();
    MainWindow& main_window = **window;
    const HWND hwnd = platform::hwnd_of(main_window);
    // STATIC is a class the system registers itself, so a second top-level window needs no window
    // procedure of the test's own.
    const HWND other = CreateWindowExW(0, L"STATIC", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 300, 300, 200,
                                       nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // No loop runs in this test, so messages are pumped by hand. A change of foreground can take
    // several rounds to arrive, hence 50 rounds of 10 ms, about half a second.
    const auto settle = [] {
        MSG message;
        for (int i = 0; i < 50; ++i) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(10);
        }
    };
    SetForegroundWindow(other);
    settle();
    // If the other window had not come to the front, the check on is_in_front would say nothing,
    // so the test stops here.
    ASSERT_EQ(GetForegroundWindow(), other);
    EXPECT_FALSE(main_window.is_in_front());
    // Nothing is checked after this call, which only has to return with the window in the
    // background.
    main_window.request_attention();  // in the background: the button flashes (Wine shows nothing)

    main_window.focus();
    settle();
    ASSERT_EQ(GetForegroundWindow(), hwnd);
    EXPECT_TRUE(main_window.is_in_front());
    DestroyWindow(other);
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
    // Only the minimised state is checked afterwards, because Windows can bring back a window that
    // was maximised before as maximised again.
    main_window.restore();
    EXPECT_FALSE(main_window.is_minimized());
}

TEST(Win32EventLoop, ListsTheMonitorsFullRectangles) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    const std::vector<Monitor> monitors = loop->monitors();
    ASSERT_FALSE(monitors.empty());
    // The first monitor listed is expected to be the primary one, whose size these metrics give.
    // They cover the full screen, including the part a taskbar takes, so a list of work areas
    // would fail where there is one.
    EXPECT_EQ(monitors[0].width, static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(monitors[0].height, static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
}

}  // namespace
}  // namespace tavi
