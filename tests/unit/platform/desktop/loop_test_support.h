#pragma once
// What the window kits' own tests share: a guard that ends a hung test loudly, a handler that
// records what a loop delivers, the backend's loop, and the one step of the loop contract that
// each backend spells in its own API.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kits/desktop_kits.h"

namespace tavi::loop_test {

// Ends the test binary loudly if a loop test has not finished in time, instead of hanging.
class HangGuard {
public:
    HangGuard()
        : thread_([this] {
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

// Records what the loop delivers and ends the loop, with 7, once `expected` scripts have arrived
// or on a Quit.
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

inline std::unique_ptr<EventLoop> make_loop() {
    auto loop = platform::create_event_loop();
    EXPECT_TRUE(loop.has_value()) << (loop ? "" : loop.error());
    return loop ? std::move(*loop) : nullptr;
}

// Dispatches every native event already pending, as a handler that runs a nested loop of the
// backend's own does (GLib: g_main_context_iteration; Win32: PeekMessageW and DispatchMessageW).
void dispatch_pending_native_events();

}  // namespace tavi::loop_test
