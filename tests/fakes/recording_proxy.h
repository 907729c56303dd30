#pragma once
// An EventLoopProxy that records every posted AppEvent, safe from any thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "kits/app_event.h"

namespace tavi {

class RecordingProxy : public EventLoopProxy {
public:
    void post_app_event(AppEvent event) override {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        posted_.notify_all();
    }

    std::vector<AppEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // The scripts of the EvalScript events, in posting order.
    std::vector<std::string> scripts() const {
        std::vector<std::string> out;
        for (const auto& event : events()) {
            if (const auto* eval = std::get_if<EvalScript>(&event)) out.push_back(eval->script);
        }
        return out;
    }

    // Waits until at least `count` events were posted; false after `timeout` (a hang guard).
    bool wait_for(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable posted_;
    std::vector<AppEvent> events_;
};

}  // namespace tavi
