#pragma once
// A key reader whose held keys the test sets, counting every read; safe to use from the
// monitor's thread while the test thread changes it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "kits/key_reader.h"

namespace tavi {

class ScriptedKeyReader : public KeyReader {
public:
    bool is_key_down(uint8_t virtual_key) override {
        std::lock_guard lock(mutex_);
        ++reads_;
        read_.notify_all();
        return held_.contains(virtual_key);
    }

    void press(uint8_t virtual_key) {
        std::lock_guard lock(mutex_);
        held_.insert(virtual_key);
    }
    void release(uint8_t virtual_key) {
        std::lock_guard lock(mutex_);
        held_.erase(virtual_key);
    }
    size_t reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    // Waits until `more` further reads happened; false after a hang guard of 20 s.
    bool wait_for_reads(size_t more) {
        std::unique_lock lock(mutex_);
        const size_t target = reads_ + more;
        return read_.wait_for(lock, std::chrono::seconds(20), [&] { return reads_ >= target; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable read_;
    std::set<uint8_t> held_;
    size_t reads_ = 0;
};

}  // namespace tavi
