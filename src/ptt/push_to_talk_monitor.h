#pragma once
// The push-to-talk monitor: a background thread that reads the chosen key system-wide while
// push-to-talk is on and tells the page about every change as the ptt PageEvent, and that sleeps
// on the state's change counter, without polling, while it is off. Between two reads it waits as
// the key reader says: a poll period on Windows, until an input event on Linux.

#include <chrono>
#include <functional>
#include <memory>

#include "kits/app_event.h"
#include "kits/key_reader.h"
#include "ptt/push_to_talk_state.h"

namespace tavi {

// The monitor thread's name, as the system's tools show it.
inline constexpr const char* PUSH_TO_TALK_THREAD_NAME = "tavi-ptt";

// The sleep after each read while push-to-talk is on, for a reader that polls.
inline constexpr std::chrono::milliseconds PUSH_TO_TALK_POLL_PERIOD{16};

// The monitor's thread body: returns once stopped.
void run_push_to_talk_monitor(EventLoopProxy& proxy, PushToTalkState& state, KeyReader& keys,
                              std::chrono::milliseconds poll_period = PUSH_TO_TALK_POLL_PERIOD);

// Holds the state for start-up and the event loop; releasing the guard stops the monitor.
class PushToTalkGuard {
public:
    explicit PushToTalkGuard(PushToTalkStateRef state);
    ~PushToTalkGuard();
    PushToTalkGuard(PushToTalkGuard&&) noexcept = default;
    PushToTalkGuard& operator=(PushToTalkGuard&&) = delete;
    PushToTalkGuard(const PushToTalkGuard&) = delete;
    PushToTalkGuard& operator=(const PushToTalkGuard&) = delete;

    const PushToTalkStateRef& state() const { return state_; }

private:
    PushToTalkStateRef state_;
};

// Makes the key reader on the monitor's own thread (an X connection belongs to one thread), the
// first time push-to-talk is switched on.
using KeyReaderFactory = std::function<std::unique_ptr<KeyReader>()>;

// Creates the state (no key, off, not stopped) and starts the monitor thread, never joined.
PushToTalkGuard start_push_to_talk_monitor(ProxyRef proxy, KeyReaderFactory open_key_reader,
                                           std::chrono::milliseconds poll_period = PUSH_TO_TALK_POLL_PERIOD);

}  // namespace tavi
