/*
 * Reads the realtime clock as nanoseconds since the Unix epoch, or 0 when the read fails or the
 * time lies before 1970.
 */
#include <time.h>

#include "platform/clock.h"

namespace tavi::platform {

unsigned __int128 unix_time_nanos() {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
    return static_cast<unsigned __int128>(now.tv_sec) * 1'000'000'000u + static_cast<unsigned __int128>(now.tv_nsec);
}

uint64_t unix_time_seconds() { return static_cast<uint64_t>(unix_time_nanos() / 1'000'000'000u); }

}  // namespace tavi::platform
