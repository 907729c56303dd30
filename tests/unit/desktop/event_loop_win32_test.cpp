// The Win32 window kit under Wine (the end-to-end layer runs this binary on its X display): the
// event loop and its proxy (posting from the main thread and from workers, ordering, a nested
// message loop, the loop's start and end, posts after the end) and the main window (what it
// reports to the handler, its sizes, its minimum size, hiding and showing, a maximised start, a
// close before the loop runs, the session's end) and OLE on the loop's thread.

#include <windows.h>

#include <ole2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kits/desktop_kits.h"
#include "platform/windows/main_window_win32.h"

namespace tavi {
namespace {

// Ends the test binary loudly if a loop test has not finished in time, instead of hanging.
class HangGuard {
public:
    HangGuard() : thread_([this] {
        std::unique_lock lock(mutex_);
        if (!done_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) {
            std::fputs("event loop test hung\n", stderr);
            std::abort();
        }
    }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// Records what the loop delivers and ends the loop once `expected` scripts have arrived.
class RecordingHandler : public LoopHandler {
public:
    RecordingHandler(EventLoop& loop, size_t expected) : loop_(loop), expected_(expected) {}

    void on_loop_started() override {
        log.push_back("started");
        if (on_started) on_started();
    }
    void on_window_resized() override { ++resized; }
    void on_window_moved() override { ++moved; }
    void on_close_requested() override {
        log.push_back("close");
        if (on_close) on_close();
    }
    void on_app_event(AppEvent event) override {
        EXPECT_EQ(depth_++, 0) << "an event was handled inside another";
        if (auto* eval = std::get_if<EvalScript>(&event)) {
            scripts.push_back(eval->script);
            if (on_script) on_script(eval->script);
            if (scripts.size() == expected_) loop_.exit(7);
        } else if (std::holds_alternative<Quit>(event)) {
            log.push_back("quit");
            loop_.exit(7);
        }
        --depth_;
    }
    void on_loop_ended() override { log.push_back("ended"); }

    std::vector<std::string> log;
    std::vector<std::string> scripts;
    std::function<void()> on_started;
    std::function<void()> on_close;
    std::function<void(const std::string&)> on_script;
    int resized = 0;
    int moved = 0;

private:
    EventLoop& loop_;
    size_t expected_;
    int depth_ = 0;
};

std::unique_ptr<EventLoop> make_loop() {
    auto loop = platform::create_event_loop();
    EXPECT_TRUE(loop.has_value()) << (loop ? "" : loop.error());
    return loop ? std::move(*loop) : nullptr;
}

TEST(Win32EventLoop, EventsFromWorkersKeepEachPostersOrderAndEarlyPostsComeAfterTheStart) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    ProxyRef proxy = loop->proxy();
    constexpr int WORKERS = 4;
    constexpr int EACH = 200;
    proxy->post_app_event(EvalScript{"early 0"});
    proxy->post_app_event(EvalScript{"early 1"});

    RecordingHandler handler(*loop, 2 + WORKERS * EACH);
    std::vector<std::thread> workers;
    handler.on_started = [&] {
        for (int w = 0; w < WORKERS; ++w) {
            workers.emplace_back([proxy, w] {
                for (int i = 0; i < EACH; ++i) proxy->post_app_event(EvalScript{std::to_string(w) + ":" + std::to_string(i)});
            });
        }
    };
    EXPECT_EQ(loop->run(handler), 7);
    for (auto& worker : workers) worker.join();

    ASSERT_EQ(handler.scripts.size(), size_t{2 + WORKERS * EACH});
    EXPECT_EQ(handler.scripts[0], "early 0");
    EXPECT_EQ(handler.scripts[1], "early 1");
    std::vector<int> next(WORKERS, 0);
    for (size_t k = 2; k < handler.scripts.size(); ++k) {
        const std::string& script = handler.scripts[k];
        const int w = std::stoi(script.substr(0, script.find(':')));
        EXPECT_EQ(std::stoi(script.substr(script.find(':') + 1)), next[w]++) << "worker " << w << " out of order";
    }
    EXPECT_EQ(handler.log, (std::vector<std::string>{"started", "ended"}));
}

TEST(Win32EventLoop, PostFromTheMainThreadIsHandledOnALaterTurnNotInline) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    ProxyRef proxy = loop->proxy();
    RecordingHandler handler(*loop, 3);
    handler.on_started = [&] { proxy->post_app_event(EvalScript{"first"}); };
    handler.on_script = [&](const std::string& script) {
        if (script == "first") {
            proxy->post_app_event(EvalScript{"second"});
            EXPECT_EQ(handler.scripts.size(), 1u) << "the post ran inline";
            proxy->post_app_event(EvalScript{"third"});
        }
    };
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.scripts, (std::vector<std::string>{"first", "second", "third"}));
}

// A handler that runs a nested main loop lets the proxy's drain run inside it; the events that
// drain takes must wait, whole, until the handler returns.
TEST(Win32EventLoop, AnEventDrainedWhileTheHandlerRunsANestedLoopWaitsIntactForItsTurn) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    ProxyRef proxy = loop->proxy();
    const std::string second = "second, " + std::string(64, 's');  // long enough to live on the heap
    RecordingHandler handler(*loop, 3);
    handler.on_started = [&] {
        proxy->post_app_event(EvalScript{"first"});
        proxy->post_app_event(EvalScript{second});
        proxy->post_app_event(EvalScript{"third"});
    };
    handler.on_script = [&](const std::string& script) {
        if (script != "first") return;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        EXPECT_EQ(handler.scripts.size(), 1u) << "an event ran inside another";
    };
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.scripts, (std::vector<std::string>{"first", second, "third"}));
}

TEST(Win32EventLoop, PostsAfterTheLoopEndedAreDroppedSilently) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    ProxyRef proxy = loop->proxy();
    RecordingHandler handler(*loop, 1);
    handler.on_started = [&] { proxy->post_app_event(EvalScript{"only"}); };
    handler.on_script = [&](const std::string&) { proxy->post_app_event(EvalScript{"queued behind the exit"}); };
    EXPECT_EQ(loop->run(handler), 7);

    std::thread late([proxy] { proxy->post_app_event(EvalScript{"from a worker after the end"}); });
    late.join();
    proxy->post_app_event(EvalScript{"from the main thread after the end"});
    EXPECT_EQ(handler.scripts, (std::vector<std::string>{"only"}));
    EXPECT_EQ(handler.log, (std::vector<std::string>{"started", "ended"}));
}

TEST(Win32EventLoop, RefusesToBeCreatedOffTheMainThread) {
    std::string error;
    std::thread worker([&] {
        auto loop = platform::create_event_loop();
        if (!loop) error = loop.error();
    });
    worker.join();
    EXPECT_EQ(error, "the event loop must be created on the main thread");
}

WindowAttributes attributes() {
    WindowAttributes made;
    made.title = "Tavi";
    made.inner_size = {1280, 800};
    made.inner_size_unit = PixelUnit::Logical;
    made.min_inner_size = {820, 560};
    return made;
}

SIZE outer_size(HWND window, int width, int height) {
    RECT rect{0, 0, width, height};
    AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), GetDpiForWindow(window));
    return {rect.right - rect.left, rect.bottom - rect.top};
}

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
    RecordingHandler handler(*loop, 1);
    handler.on_started = [&] {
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
    RecordingHandler handler(*loop, 1);
    handler.on_started = [&] {
        EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
        SendMessageW(hwnd, WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP);  // the end was called off
        EXPECT_EQ(handler.log, (std::vector<std::string>{"started"}));
        PostMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    };
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"started", "quit", "ended"}));
}

// Each window's maximising, and whether it was visible already then (a computer-based-training
// hook hears of it just before it happens).
std::vector<std::pair<HWND, bool>> maximised_while_visible;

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
    maximised_while_visible.clear();
    const HHOOK hook = SetWindowsHookExW(WH_CBT, &record_maximising, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    WindowAttributes made = attributes();
    made.inner_size = {1001, 703};
    made.inner_size_unit = PixelUnit::Physical;
    made.outer_position = WindowPoint{120, 90};
    made.maximized = true;
    auto window = loop->create_window(made);
    UnhookWindowsHookEx(hook);
    ASSERT_TRUE(window) << window.error();
    const HWND hwnd = platform::hwnd_of(**window);
    EXPECT_TRUE((*window)->is_maximized());
    EXPECT_EQ(maximised_while_visible, (std::vector<std::pair<HWND, bool>>{{hwnd, false}}));

    // Restoring gives the normal placement it was created with.
    ::ShowWindow(hwnd, SW_RESTORE);
    EXPECT_EQ((*window)->client_size().width, 1001u);
    EXPECT_EQ((*window)->outer_position().x, 120);
}

TEST(Win32EventLoop, TheWindowsThreadIsInitialisedForOleWhileTheLoopLives) {
    {
        auto loop = make_loop();
        ASSERT_TRUE(loop);
        auto window = loop->create_window(attributes());
        ASSERT_TRUE(window) << window.error();
        // S_FALSE: OLE already initialised on this thread.
        EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
        OleUninitialize();
    }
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
    const HWND other = CreateWindowExW(0, L"STATIC", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 300, 300, 200,
                                       nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    const auto settle = [] {
        MSG message;
        for (int i = 0; i < 50; ++i) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(10);
        }
    };
    SetForegroundWindow(other);
    settle();
    ASSERT_EQ(GetForegroundWindow(), other);
    EXPECT_FALSE(main_window.is_in_front());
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
    main_window.restore();
    EXPECT_FALSE(main_window.is_minimized());
}

TEST(Win32EventLoop, ListsTheMonitorsFullRectangles) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    const std::vector<Monitor> monitors = loop->monitors();
    ASSERT_FALSE(monitors.empty());
    EXPECT_EQ(monitors[0].width, static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(monitors[0].height, static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
}

}  // namespace
}  // namespace tavi
