#pragma once
// The wait between two reads of the push-to-talk key on Windows. Sleep(16) sleeps to the next tick
// of the system timer after 16 ms, about 31 ms at the default 15.6 ms resolution, so the monitor
// would read the key about 32 times a second instead of about 62. A high-resolution waitable timer
// (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 and later), set once per period, ends
// the wait when the period is over. Where the system refuses such a timer the wait is a Sleep, and
// so it is under Wine, where a timer's wait wakes the thread about twice per period (the wait's
// own round trip to wineserver) while Sleep wakes it once.

#include <windows.h>

#include <chrono>

#include "platform/windows/handle.h"

namespace tavi::platform {

enum class PollWait { HighResolutionTimer, Sleep };

// The wait to use: the timer when the system made one and this is not Wine.
PollWait choose_poll_wait(bool timer_made, bool under_wine);

// Whether this process runs under Wine (its ntdll has Wine's own export).
bool running_under_wine();

class PollTimer {
public:
    // Makes the timer, or chooses Sleep.
    PollTimer();

    PollWait wait_kind() const { return wait_; }

    // Waits one period: the timer set once for it, or one Sleep.
    void wait(std::chrono::milliseconds period);

private:
    Handle timer_;
    PollWait wait_ = PollWait::Sleep;
};

}  // namespace tavi::platform
