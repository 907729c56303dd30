/*
 * Changes the shared record and wakes the monitor wherever it may be sleeping: the interrupt ends
 * a wait inside the key reader, the counter ends the sleep while push-to-talk is off.
 */
#include "ptt/push_to_talk_state.h"

#include <utility>

#include "platform/wait_counter.h"

namespace tavi {

void set_push_to_talk_key(PushToTalkState& state, bool enabled, std::string key_name) {
    {
        std::lock_guard lock(state.mutex);
        state.enabled = enabled;
        state.key_name = std::move(key_name);
        // Raised under the lock together with the fields, so a monitor that read the old state
        // also holds the old count and does not sleep past this change.
        state.change_counter.fetch_add(1, std::memory_order_relaxed);
        if (state.reader != nullptr) state.reader->interrupt();
    }
    platform::wake_all_waiters(state.change_counter);
}

void stop_push_to_talk(PushToTalkState& state) {
    {
        std::lock_guard lock(state.mutex);
        state.enabled = false;
        state.stop = true;
        state.change_counter.fetch_add(1, std::memory_order_relaxed);
        if (state.reader != nullptr) state.reader->interrupt();
    }
    platform::wake_all_waiters(state.change_counter);
}

}  // namespace tavi
