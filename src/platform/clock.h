#pragma once
// The system's precise wall clock.

#include <cstdint>

namespace tavi::platform {

// Nanoseconds since 1970-01-01 00:00 UTC, 0 when the clock reads earlier.
unsigned __int128 unix_time_nanos();

// Whole seconds since 1970-01-01 00:00 UTC, 0 when the clock reads earlier.
uint64_t unix_time_seconds();

}  // namespace tavi::platform
