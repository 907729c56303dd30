#include <windows.h>

#include <synchapi.h>

#include "platform/wait_counter.h"

namespace tavi::platform {

// std::atomic<uint32_t> is a plain 32-bit value in memory, so its address can be waited on.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

void wait_for_change(const std::atomic<uint32_t>& counter, uint32_t seen) {
    WaitOnAddress(const_cast<std::atomic<uint32_t>*>(&counter), &seen, sizeof seen, INFINITE);
}

void wake_all_waiters(std::atomic<uint32_t>& counter) { WakeByAddressAll(&counter); }

}  // namespace tavi::platform
