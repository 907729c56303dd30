#pragma once
// The update-check thread: one check in the background, reported to the page and remembered
// in the update state.

#include <chrono>
#include <optional>
#include <string>

#include "common/settings.h"
#include "kits/app_event.h"
#include "updater/update_state.h"
#include "updater/updater_env.h"

namespace tavi {

// Whether the page is told with a "checking" PageEvent that a check begins.
enum class Announce { No, Yes };

// The delay of the automatic check after start-up: 1.5 seconds.
inline constexpr std::chrono::nanoseconds STARTUP_CHECK_DELAY =
    std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);

// Sets `busy` and starts the update-check thread, or, when a check or an installation is
// already under way, drops the request without any trace. Any thread.
void start_update_check(UpdaterEnv env, ProxyRef proxy, UpdateStateRef state, std::optional<std::string> override_url,
                        std::chrono::nanoseconds delay, Announce announce);
void start_update_check(const Settings& settings, ProxyRef proxy, UpdateStateRef state,
                        std::optional<std::string> override_url, std::chrono::nanoseconds delay, Announce announce);

// The thread's body, run on the calling thread: waits `delay`, checks, logs, stores the result,
// clears `busy` and sends the outcome. The caller has set `busy`.
void run_update_check(const UpdaterEnv& env, EventLoopProxy& proxy, UpdateState& state,
                      const std::optional<std::string>& override_url, std::chrono::nanoseconds delay,
                      Announce announce);

}  // namespace tavi
