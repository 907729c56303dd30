// The GTK window kit's event loop and proxy, without a display: posting from the main thread and
// from workers, ordering, the loop's start and end, and posts after the end.

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kits/desktop_kits.h"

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
    void on_window_resized() override {}
    void on_window_moved() override {}
    void on_close_requested() override {}
    void on_app_event(AppEvent event) override {
        EXPECT_EQ(depth_++, 0) << "an event was handled inside another";
        if (auto* eval = std::get_if<EvalScript>(&event)) {
            scripts.push_back(eval->script);
            if (on_script) on_script(eval->script);
            if (scripts.size() == expected_) loop_.exit(7);
        }
        --depth_;
    }
    void on_loop_ended() override { log.push_back("ended"); }

    std::vector<std::string> log;
    std::vector<std::string> scripts;
    std::function<void()> on_started;
    std::function<void(const std::string&)> on_script;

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

TEST(GtkEventLoop, EventsFromWorkersKeepEachPostersOrderAndEarlyPostsComeAfterTheStart) {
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

TEST(GtkEventLoop, PostFromTheMainThreadIsHandledOnALaterTurnNotInline) {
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
TEST(GtkEventLoop, AnEventDrainedWhileTheHandlerRunsANestedLoopWaitsIntactForItsTurn) {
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
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_EQ(handler.scripts.size(), 1u) << "an event ran inside another";
    };
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.scripts, (std::vector<std::string>{"first", second, "third"}));
}

TEST(GtkEventLoop, PostsAfterTheLoopEndedAreDroppedSilently) {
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

// The loop takes the quit signals over while it lives; once it is gone, each one ends the process
// as it would have before, instead of being caught with no loop left to hear it.
TEST(GtkEventLoop, AfterTheLoopIsGoneTheQuitSignalsEndTheProcessAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(
            {
                make_loop().reset();
                raise(signal_number);
                std::exit(0);
            },
            testing::KilledBySignal(signal_number), "")
            << strsignal(signal_number);
    }
}

TEST(GtkEventLoop, RefusesToBeCreatedOffTheMainThread) {
    std::string error;
    std::thread worker([&] {
        auto loop = platform::create_event_loop();
        if (!loop) error = loop.error();
    });
    worker.join();
    EXPECT_EQ(error, "the event loop must be created on the main thread");
}

}  // namespace
}  // namespace tavi
