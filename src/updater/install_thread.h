#pragma once
// The update-install thread: installs the published release, starts it and ends this client.

#include <optional>
#include <string>

#include "common/settings.h"
#include "kits/app_event.h"
#include "updater/update_info.h"
#include "updater/update_state.h"
#include "updater/updater_env.h"

namespace tavi {

// Starts the update-install thread. The caller (the bridge dispatcher on "update:install") has
// set `busy` under the state's lock and passes a copy of the last check result, if any. The
// thread clears `busy` at its end unless it has started the installed client. Any thread.
void start_update_install(UpdaterEnv env, ProxyRef proxy, UpdateStateRef state, std::optional<UpdateInfo> last_result,
                          std::optional<std::string> override_url);
void start_update_install(const Settings& settings, ProxyRef proxy, UpdateStateRef state,
                          std::optional<UpdateInfo> last_result, std::optional<std::string> override_url);

// The thread's body, run on the calling thread.
void run_update_install(const UpdaterEnv& env, EventLoopProxy& proxy, UpdateState& state,
                        const std::optional<UpdateInfo>& last_result, const std::optional<std::string>& override_url);

}  // namespace tavi
