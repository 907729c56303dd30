#pragma once
// A key reader whose held keys the test sets, counting every read; safe to use from the
// monitor's thread while the test thread changes it.
//
// It waits for input as either kind of real reader does: Waiting::Polls sleeps the poll period
// (Windows); Waiting::OnInput sleeps until a press or release (each one input event) or an
// interrupt (Linux).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "kits/key_reader.h"

namespace tavi {

class ScriptedKeyReader : public KeyReader {
public:
    enum class Waiting { Polls, OnInput };

    explicit ScriptedKeyReader(Waiting waiting = Waiting::Polls) : waiting_(waiting) {}

    bool is_key_down(uint8_t virtual_key) override {
        std::lock_guard lock(mutex_);
        ++reads_;
        changed_.notify_all();
        return held_.contains(virtual_key);
    }

    void wait_for_input(std::chrono::milliseconds poll_period) override {
        if (waiting_ == Waiting::Polls) {
            KeyReader::wait_for_input(poll_period);
            return;
        }
        std::unique_lock lock(mutex_);
        ++waits_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return inputs_ != inputs_seen_ || interrupted_; });
        inputs_seen_ = inputs_;
        interrupted_ = false;
    }

    void interrupt() override {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
        changed_.notify_all();
    }

    void stand_down() override {
        std::lock_guard lock(mutex_);
        ++stand_downs_;
        changed_.notify_all();
    }

    void press(uint8_t virtual_key) {
        std::lock_guard lock(mutex_);
        held_.insert(virtual_key);
        ++inputs_;
        changed_.notify_all();
    }
    void release(uint8_t virtual_key) {
        std::lock_guard lock(mutex_);
        held_.erase(virtual_key);
        ++inputs_;
        changed_.notify_all();
    }
    size_t stand_downs() const {
        std::lock_guard lock(mutex_);
        return stand_downs_;
    }
    // Waits until the reader stood down `count` times in all; false after a hang guard of 20 s.
    bool wait_for_stand_downs(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return stand_downs_ >= count; });
    }
    size_t reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    // Waits until `more` further reads happened; false after a hang guard of 20 s.
    bool wait_for_reads(size_t more) {
        std::unique_lock lock(mutex_);
        const size_t target = reads_ + more;
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reads_ >= target; });
    }
    // Waits until the monitor sleeps in wait_for_input for the `count`th time in all; false after
    // a hang guard of 20 s.
    bool wait_for_waits(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return waits_ >= count; });
    }

private:
    const Waiting waiting_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<uint8_t> held_;
    size_t reads_ = 0;
    size_t waits_ = 0;
    size_t stand_downs_ = 0;
    size_t inputs_ = 0;
    size_t inputs_seen_ = 0;
    bool interrupted_ = false;
};

}  // namespace tavi
