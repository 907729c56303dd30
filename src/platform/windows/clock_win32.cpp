/*
 * Turns the system's precise file time into time since 1970, in nanoseconds or whole seconds
 * rounded down.
 */
#include <windows.h>

#include "platform/clock.h"

namespace tavi::platform {

unsigned __int128 unix_time_nanos() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr uint64_t TICKS_FROM_1601_TO_1970 = 116444736000000000ULL;  // 100 ns ticks
    // A clock set before 1970 gives 0, as the unsigned subtraction below would wrap.
    if (ticks < TICKS_FROM_1601_TO_1970) return 0;
    return static_cast<unsigned __int128>(ticks - TICKS_FROM_1601_TO_1970) * 100u;
}

uint64_t unix_time_seconds() { return static_cast<uint64_t>(unix_time_nanos() / 1'000'000'000u); }

}  // namespace tavi::platform
