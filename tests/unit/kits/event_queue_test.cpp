// The posting contract every window kit shares: order kept from any thread, one wake-up per
// drain that becomes due, nothing delivered inside another delivery, events kept while no
// handler is attached, and posts after the end dropped and reported.

#include "kits/event_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tavi {
namespace {

// Puts scripts and the two markers "resized" and "handled" into one log, so a single vector
// comparison checks events and callbacks against each other.
class RecordingHandler : public LoopHandler {
public:
    void on_loop_started() override {}
    void on_window_resized() override { log.push_back("resized"); }
    void on_window_moved() override {}
    void on_close_requested() override {}
    void on_app_event(AppEvent event) override {
        // Holds 0 at the start of each delivery. A delivery nested in another would read 1 here
        // and fail the test.
        EXPECT_EQ(depth_++, 0) << "an event was handled inside another";
        if (auto* eval = std::get_if<EvalScript>(&event)) {
            log.push_back(eval->script);
            // Runs while depth_ is still 1, so whatever the hook posts, drains or delivers happens
            // inside the current delivery.
            if (inside) inside(eval->script);
        }
        --depth_;
    }
    void on_events_handled() override { log.push_back("handled"); }
    void on_loop_ended() override {}

    std::vector<std::string> log;
    std::function<void(const std::string&)> inside;

private:
    int depth_ = 0;
};

struct Queue {
    std::shared_ptr<LoopDispatch> dispatch = std::make_shared<LoopDispatch>();
    std::atomic<int> wakes{0};
    // Built from dispatch and a callback that increments wakes, so both must stay declared above
    // it: members are initialised in declaration order.
    EventQueue queue{dispatch, [this] { ++wakes; }};
    RecordingHandler handler;
    Queue() { dispatch->attach(&handler); }
};

TEST(EventQueue, MainThreadPostsArriveInOrderWithOneWakeUpPerDrain) {
    Queue q;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(q.queue.post(EvalScript{std::to_string(i)}), PostOutcome::Queued);
    // The first post makes a drain due and the next two join it, so three posts cost one wake-up.
    EXPECT_EQ(q.wakes, 1);
    EXPECT_TRUE(q.handler.log.empty()) << "a post never runs the event inline";
    q.queue.drain();
    EXPECT_EQ(q.handler.log, (std::vector<std::string>{"0", "1", "2", "handled"}));
    q.queue.post(EvalScript{"3"});
    EXPECT_EQ(q.wakes, 2) << "a post after the drain makes a new drain due";
    q.queue.drain();
    q.queue.drain();
    EXPECT_EQ(q.handler.log.back(), "handled");
    EXPECT_EQ(std::count(q.handler.log.begin(), q.handler.log.end(), "handled"), 2) << "an empty drain tells nothing";
}

TEST(EventQueue, EachWorkersPostsKeepTheirOrder) {
    Queue q;
    constexpr int workers = 4, per_worker = 200;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&q, w] {
            for (int i = 0; i < per_worker; ++i) q.queue.post(EvalScript{std::to_string(w) + ":" + std::to_string(i)});
        });
    }
    for (auto& thread : threads) thread.join();
    q.queue.drain();
    ASSERT_EQ(q.handler.log.back(), "handled");
    // With the closing marker gone, the 4 * 200 = 800 entries left all have the form worker:index.
    q.handler.log.pop_back();
    ASSERT_EQ(q.handler.log.size(), size_t{workers * per_worker});
    std::vector<int> next(workers, 0);
    for (const auto& entry : q.handler.log) {
        const int w = std::stoi(entry.substr(0, entry.find(':')));
        // Workers may interleave freely, so each has its own counter: "2:17" is right only if
        // next[2] is 17, which then becomes 18.
        EXPECT_EQ(std::stoi(entry.substr(entry.find(':') + 1)), next[w]++) << entry;
    }
}

// The nested drain and deliver must both return without running anything, so "outer returns" is
// logged straight after "outer". The outer drain then goes on with "posted inside" and reports
// "handled", and the postponed resize comes last with a "handled" of its own.
TEST(EventQueue, AnEventPostedOrDeliveredDuringAHandlerCallWaitsForItToReturn) {
    Queue q;
    q.handler.inside = [&q](const std::string& script) {
        if (script != "outer") return;
        q.queue.post(EvalScript{"posted inside"});
        // A nested loop of the handler's (a toolkit pumping messages) drains and delivers.
        q.queue.drain();
        q.dispatch->deliver([](LoopHandler& handler) { handler.on_window_resized(); });
        q.handler.log.push_back("outer returns");
    };
    q.queue.post(EvalScript{"outer"});
    q.queue.drain();
    EXPECT_EQ(q.handler.log,
              (std::vector<std::string>{"outer", "outer returns", "posted inside", "handled", "resized", "handled"}));
}

TEST(EventQueue, EventsWaitWhileNoHandlerIsAttached) {
    Queue q;
    q.dispatch->attach(nullptr);
    q.queue.post(EvalScript{"early"});
    q.queue.drain();
    EXPECT_TRUE(q.handler.log.empty());
    q.dispatch->attach(&q.handler);
    // No new post is made here: "early" must have survived the first drain in the queue.
    q.queue.drain();
    EXPECT_EQ(q.handler.log, (std::vector<std::string>{"early", "handled"}));
}

TEST(EventQueue, APostAfterTheEndIsDroppedAndReported) {
    Queue q;
    q.queue.post(EvalScript{"queued at the end"});
    q.queue.close();
    EXPECT_EQ(q.queue.post(EvalScript{"late"}), PostOutcome::DroppedLoopEnded);
    std::thread([&q] {
        EXPECT_EQ(q.queue.post(EvalScript{"late from a worker"}), PostOutcome::DroppedLoopEnded);
    }).join();
    // Closing also discards what was already queued, so this drain delivers nothing. The count of
    // 1 below belongs to the post made before the close; refused posts wake nobody.
    q.queue.drain();
    EXPECT_TRUE(q.handler.log.empty());
    EXPECT_EQ(q.wakes, 1);
}

}  // namespace
}  // namespace tavi
