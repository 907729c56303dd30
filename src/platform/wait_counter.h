#pragma once
// Sleeping on a 32-bit change counter without polling.
// Windows: WaitOnAddress / WakeByAddressAll. Linux: std::atomic wait / notify_all (a futex).

#include <atomic>
#include <cstdint>

namespace tavi::platform {

// Blocks while `counter` still holds `seen`; a spurious return is possible and harmless.
void wait_for_change(const std::atomic<uint32_t>& counter, uint32_t seen);

// Wakes every thread blocked in wait_for_change on `counter`.
void wake_all_waiters(std::atomic<uint32_t>& counter);

}  // namespace tavi::platform
