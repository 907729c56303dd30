#pragma once
// The push-to-talk state: one record shared by the monitor thread, the bridge dispatcher and the
// shut-down path.
//
// Key name, enabled and stop are read and written only under `mutex`; the change counter is
// increased under it too, and waited on by the monitor after the mutex is released; the reader's
// wait is interrupted under it. The lock is never held while posting, reading a key, sleeping or
// waiting.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kits/key_reader.h"

namespace tavi {

struct PushToTalkState {
    std::mutex mutex;
    std::string key_name;  // the trimmed name from the last hotkey message
    bool enabled = false;
    bool stop = false;
    std::atomic<uint32_t> change_counter{0};  // one more (wrapping) with every change
    // The monitor's key reader while the monitor has one open: every change interrupts its wait
    // for input, so a reader that sleeps until a key moves still sees the change at once.
    KeyReader* reader = nullptr;
};

using PushToTalkStateRef = std::shared_ptr<PushToTalkState>;

// The dispatcher's change: the switch and the key, then every waiter woken.
void set_push_to_talk_key(PushToTalkState& state, bool enabled, std::string key_name);

// Switches off and tells the monitor to end; it reports a held key as released first.
void stop_push_to_talk(PushToTalkState& state);

}  // namespace tavi
