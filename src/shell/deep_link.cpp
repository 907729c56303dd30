/*
 * Sends a link's codes to the page now and also stores them for desktop_ready to take once.
 */
#include "shell/deep_link.h"

#include <mutex>

#include "bridge/page_delivery.h"
#include "bridge/page_events.h"

namespace tavi {

void deliver_deep_link(EventLoopProxy& proxy, UpdateState& state, const std::optional<std::string>& invite,
                       const std::optional<std::string>& add) {
    if (!invite && !add) return;
    const std::string json = page_event::deep_link(invite.value_or(""), add.value_or(""));
    {
        std::lock_guard lock(state.mutex);
        // Replaces both codes, so an invite-only link drops an add code still waiting.
        state.pending_deep_link = PendingDeepLink{invite, add};
    }
    send_page_event(proxy, json);
}

}  // namespace tavi
