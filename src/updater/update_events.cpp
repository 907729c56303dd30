#include "updater/update_events.h"

#include <mutex>
#include <string>

#include "bridge/page_delivery.h"

namespace tavi {

void send_update_event(EventLoopProxy& proxy, UpdateState& state, std::string_view json) {
    {
        std::lock_guard lock(state.mutex);
        state.last_update_event = std::string(json);
    }
    send_page_event(proxy, json);
}

}  // namespace tavi
