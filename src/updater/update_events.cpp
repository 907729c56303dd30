#include "updater/update_events.h"

#include <mutex>
#include <string>

#include "bridge/page_delivery.h"

namespace tavi {

void send_update_event(EventLoopProxy& proxy, UpdateState& state, std::string_view json) {
    // Stored and posted under one lock, so the order of the posts is the order of the stores and a
    // "desktop:ready" re-delivery (which posts under the same lock) can never land after a newer
    // event. Posting only queues the event; the loop's queue lock is never held while taking this one.
    std::lock_guard lock(state.mutex);
    state.last_update_event = std::string(json);
    send_page_event(proxy, json);
}

}  // namespace tavi
