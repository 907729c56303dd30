#pragma once
// Delivery of a handed-over link's codes to the chat page, without reloading it.

#include <optional>
#include <string>

#include "kits/app_event.h"
#include "updater/update_state.h"

namespace tavi {

// With at least one code: keeps the pair as the pending deep link (for a page that says
// "desktop:ready" later, replacing an earlier one) and sends the deep_link PageEvent, an absent
// code as the empty text. With neither: nothing, the pending deep link stays as it was.
// Main thread; the update state's lock is released before posting.
void deliver_deep_link(EventLoopProxy& proxy, UpdateState& state, const std::optional<std::string>& invite,
                       const std::optional<std::string>& add);

}  // namespace tavi
