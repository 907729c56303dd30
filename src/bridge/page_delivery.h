#pragma once
// Delivery of PageEvents and request replies into the page: each becomes an EvalScript
// AppEvent that the event loop evaluates on the main thread. Callable from any thread.

#include <cstdint>
#include <string_view>

#include "kits/app_event.h"

namespace tavi {

// Posts the PageEvent script for `json`.
void send_page_event(EventLoopProxy& proxy, std::string_view json);

// Posts the request reply script for request `id`.
void send_request_reply(EventLoopProxy& proxy, uint64_t id, std::string_view json);

}  // namespace tavi
