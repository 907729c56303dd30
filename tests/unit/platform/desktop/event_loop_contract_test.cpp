// The event loop contract every window kit keeps, run against the backend this binary is built
// for: posting from the main thread and from workers, ordering, a nested native loop, the loop's
// start and end, posts after the end, and where the loop may be made.

#include <string>
#include <thread>
#include <vector>

#include "loop_test_support.h"

namespace tavi {
namespace {

using loop_test::HangGuard;
using loop_test::make_loop;
using loop_test::RecordingHandler;

// Order is promised only among the posts of one thread, so the workers' scripts may interleave
// freely and the check follows each worker separately.
TEST(EventLoop, EventsFromWorkersKeepEachPostersOrderAndEarlyPostsComeAfterTheStart) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    ProxyRef proxy = loop->proxy();
    constexpr int WORKERS = 4;
    constexpr int EACH = 200;
    proxy->post_app_event(EvalScript{"early 0"});
    proxy->post_app_event(EvalScript{"early 1"});

    // The loop is told to exit at script 802 (2 early ones and 4 times 200), so a lost post shows
    // up as a hang that the guard ends.
    RecordingHandler handler(*loop, 2 + WORKERS * EACH);
    std::vector<std::thread> workers;
    // The workers start only once the loop has, which puts both early posts in the queue ahead of
    // theirs.
    handler.on_started = [&] {
        for (int w = 0; w < WORKERS; ++w) {
            // `w` is captured by value because the thread outlives the iteration that made it.
            workers.emplace_back([proxy, w] {
                for (int i = 0; i < EACH; ++i)
                    proxy->post_app_event(EvalScript{std::to_string(w) + ":" + std::to_string(i)});
            });
        }
    };
    // 7 is the code RecordingHandler passes to exit, so getting it back shows that the handler
    // ended the loop.
    EXPECT_EQ(loop->run(handler), 7);
    for (auto& worker : workers) worker.join();

    // This stops the test on a mismatch, since the lines below index into the list.
    ASSERT_EQ(handler.scripts.size(), size_t{2 + WORKERS * EACH});
    EXPECT_EQ(handler.scripts[0], "early 0");
    EXPECT_EQ(handler.scripts[1], "early 1");
    // `next[w]` is the number expected next from worker w. The script "2:17" splits into worker 2
    // and number 17, and passes only if 0 to 16 of that worker came before it.
    std::vector<int> next(WORKERS, 0);
    for (size_t k = 2; k < handler.scripts.size(); ++k) {
        const std::string& script = handler.scripts[k];
        const int w = std::stoi(script.substr(0, script.find(':')));
        EXPECT_EQ(std::stoi(script.substr(script.find(':') + 1)), next[w]++) << "worker " << w << " out of order";
    }
    EXPECT_EQ(handler.log, (std::vector<std::string>{"started", "ended"}));
}

TEST(EventLoop, PostFromTheMainThreadIsHandledOnALaterTurnNotInline) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    ProxyRef proxy = loop->proxy();
    RecordingHandler handler(*loop, 3);
    handler.on_started = [&] { proxy->post_app_event(EvalScript{"first"}); };
    handler.on_script = [&](const std::string& script) {
        if (script == "first") {
            proxy->post_app_event(EvalScript{"second"});
            // The handler records "first" before it calls on_script, so the count is 1 here and
            // would be 2 had the post been handled inside the call.
            EXPECT_EQ(handler.scripts.size(), 1u) << "the post ran inline";
            proxy->post_app_event(EvalScript{"third"});
        }
    };
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.scripts, (std::vector<std::string>{"first", "second", "third"}));
}

// A handler that runs a nested native loop lets the proxy's drain run inside it; the events that
// drain takes must wait, whole, until the handler returns.
TEST(EventLoop, AnEventDrainedWhileTheHandlerRunsANestedLoopWaitsIntactForItsTurn) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    ProxyRef proxy = loop->proxy();
    // A string held on the heap also shows whether the event still owns its text after waiting,
    // which a short one stored inside the object might not.
    const std::string second = "second, " + std::string(64, 's');  // long enough to live on the heap
    RecordingHandler handler(*loop, 3);
    handler.on_started = [&] {
        proxy->post_app_event(EvalScript{"first"});
        proxy->post_app_event(EvalScript{second});
        proxy->post_app_event(EvalScript{"third"});
    };
    handler.on_script = [&](const std::string& script) {
        if (script != "first") return;
        // All three posts are already queued, so this nested loop can meet "second" and "third"
        // while "first" is still being handled.
        loop_test::dispatch_pending_native_events();
        EXPECT_EQ(handler.scripts.size(), 1u) << "an event ran inside another";
    };
    EXPECT_EQ(loop->run(handler), 7);
    EXPECT_EQ(handler.scripts, (std::vector<std::string>{"first", second, "third"}));
}

TEST(EventLoop, PostsAfterTheLoopEndedAreDroppedSilently) {
    HangGuard guard;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    ProxyRef proxy = loop->proxy();
    RecordingHandler handler(*loop, 1);
    handler.on_started = [&] { proxy->post_app_event(EvalScript{"only"}); };
    // RecordingHandler calls exit only after on_script returns, so this post is queued before the
    // exit and must still not be delivered.
    handler.on_script = [&](const std::string&) { proxy->post_app_event(EvalScript{"queued behind the exit"}); };
    EXPECT_EQ(loop->run(handler), 7);

    // The proxy is used here after run has returned, from a worker and then from the main thread,
    // and neither post may reach the handler.
    std::thread late([proxy] { proxy->post_app_event(EvalScript{"from a worker after the end"}); });
    late.join();
    proxy->post_app_event(EvalScript{"from the main thread after the end"});
    EXPECT_EQ(handler.scripts, (std::vector<std::string>{"only"}));
    EXPECT_EQ(handler.log, (std::vector<std::string>{"started", "ended"}));
}

TEST(EventLoop, RefusesToBeCreatedOffTheMainThread) {
    std::string error;
    std::thread worker([&] {
        // The loop is created directly because make_loop would fail the test on the very error
        // expected here. `error` is read only after the join, so the two threads never touch it
        // together.
        auto loop = platform::create_event_loop();
        if (!loop) error = loop.error();
    });
    worker.join();
    EXPECT_EQ(error, "the event loop must be created on the main thread");
}

}  // namespace
}  // namespace tavi
