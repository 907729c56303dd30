/*
 * Answers the page's two native-capture requests with fixed refusals, each sent from a detached
 * thread.
 */
#include "bridge/capture_replies.h"

#include <utility>

#include "bridge/page_delivery.h"
#include "platform/thread.h"

namespace tavi {

namespace {

// The thread owns its proxy but holds only a view of `reply`, so the characters have to outlive
// it; both callers pass constants.
void reply_from_own_thread(ProxyRef proxy, uint64_t id, std::string_view reply) {
    spawn_detached_thread([proxy = std::move(proxy), id, reply] { send_request_reply(*proxy, id, reply); });
}

}  // namespace

void reply_capture_sources(ProxyRef proxy, uint64_t id) {
    reply_from_own_thread(std::move(proxy), id, CAPTURE_SOURCES_REPLY);
}

void reply_capture_start(ProxyRef proxy, uint64_t id) {
    reply_from_own_thread(std::move(proxy), id, CAPTURE_START_REPLY);
}

}  // namespace tavi
