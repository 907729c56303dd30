#include "bridge/page_delivery.h"

#include <mutex>
#include <string>

#include "bridge/page_events.h"

namespace tavi {

void send_page_event(EventLoopProxy& proxy, std::string_view json) {
    proxy.post_app_event(EvalScript{page_event_script(json)});
}

void send_update_event(EventLoopProxy& proxy, UpdateState& state, std::string_view json) {
    {
        std::lock_guard lock(state.mutex);
        state.last_update_event = std::string(json);
    }
    send_page_event(proxy, json);
}

void send_request_reply(EventLoopProxy& proxy, uint64_t id, std::string_view json) {
    proxy.post_app_event(EvalScript{request_reply_script(id, json)});
}

}  // namespace tavi
