#include "bridge/capture_replies.h"

#include <utility>

#include "bridge/page_delivery.h"

namespace tavi {

// Posted at once: the reply is evaluated on a later turn of the loop, as every script for the page.
void reply_capture_sources(ProxyRef proxy, uint64_t id) { send_request_reply(*proxy, id, CAPTURE_SOURCES_REPLY); }

void reply_capture_start(ProxyRef proxy, uint64_t id) { send_request_reply(*proxy, id, CAPTURE_START_REPLY); }

}  // namespace tavi
