/*
 * Blocks and wakes threads on the counter itself; change it before waking, or waiters sleep again.
 */
#include "platform/wait_counter.h"

namespace tavi::platform {

void wait_for_change(const std::atomic<uint32_t>& counter, uint32_t seen) { counter.wait(seen); }

void wake_all_waiters(std::atomic<uint32_t>& counter) { counter.notify_all(); }

}  // namespace tavi::platform
