#pragma once
// The update state: one record shared by the main thread and the update threads, created at
// start-up and living until the process ends.
//
// Every field is read and written only under `mutex`. The lock is held just long enough to test
// or change a field, never during network or file work. The update PageEvent and its
// "desktop:ready" re-delivery are posted while it is held, so the page receives them in the order
// they were stored; posting only queues, and nothing that holds the queue's lock takes this one.
// `busy` admits one update check or installation at a time.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "updater/update_info.h"

namespace tavi {

struct PendingDeepLink {
    std::optional<std::string> invite;
    std::optional<std::string> add;
};

struct UpdateState {
    std::mutex mutex;
    bool busy = false;                                // a check or an installation is under way
    std::optional<UpdateInfo> last_result;            // the latest completed background check
    std::optional<std::string> last_update_event;     // JSON of the latest update PageEvent
    std::optional<PendingDeepLink> pending_deep_link;  // kept for a page that says "desktop:ready"
};

using UpdateStateRef = std::shared_ptr<UpdateState>;

}  // namespace tavi
