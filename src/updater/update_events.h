#pragma once
// Update PageEvents into the page, remembered for a page that says "desktop:ready" later.
// Callable from any thread.

#include <string_view>

#include "kits/app_event.h"
#include "updater/update_state.h"

namespace tavi {

// Remembers `json` as the last update PageEvent and sends it, both under the state's lock so
// that posts follow the order of the stores. Every update event goes this way so that a page that says
// "desktop:ready" later can be told again.
void send_update_event(EventLoopProxy& proxy, UpdateState& state, std::string_view json);

}  // namespace tavi
