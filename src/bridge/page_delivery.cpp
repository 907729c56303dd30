/*
 * Builds the complete script text on the calling thread before posting; `json` must already be
 * finished JSON, because it goes in unchanged.
 */
#include "bridge/page_delivery.h"

#include <string>

#include "bridge/page_events.h"

namespace tavi {

void send_page_event(EventLoopProxy& proxy, std::string_view json) {
    proxy.post_app_event(EvalScript{page_event_script(json)});
}

void send_request_reply(EventLoopProxy& proxy, uint64_t id, std::string_view json) {
    proxy.post_app_event(EvalScript{request_reply_script(id, json)});
}

}  // namespace tavi
