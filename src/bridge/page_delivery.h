#pragma once
// Delivery of PageEvents and request replies into the page: each becomes an EvalScript
// AppEvent that the event loop evaluates on the main thread. Callable from any thread.

#include <cstdint>
#include <string_view>

#include "app/app_event.h"
#include "updater/update_state.h"

namespace tavi {

// Posts the PageEvent script for `json`.
void send_page_event(EventLoopProxy& proxy, std::string_view json);

// Remembers `json` as the last update PageEvent (under the state's lock, released before
// posting), then sends it. Every update event goes this way so that a page that says
// "desktop:ready" later can be told again.
void send_update_event(EventLoopProxy& proxy, UpdateState& state, std::string_view json);

// Posts the request reply script for request `id`.
void send_request_reply(EventLoopProxy& proxy, uint64_t id, std::string_view json);

}  // namespace tavi
