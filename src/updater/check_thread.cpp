#include "updater/check_thread.h"

#include <mutex>

#include "bridge/page_events.h"
#include "log/log.h"
#include "platform/thread.h"
#include "updater/update_check.h"
#include "updater/update_events.h"

namespace tavi {

namespace {

// The PageEvent for a finished check, logging what the log is told about it.
std::string report_check(const UpdateInfo& info) {
    if (!info.ok) {
        append_log("update check failed: " + info.error);
        return page_event::check_error(info.error);
    }
    if (info.update_available) {
        append_log("update available: " + info.current_version + " -> " + info.remote_version + " (" + info.mirror +
                   ")");
        return page_event::update_available(info.remote_version, info.current_version, info.mirror);
    }
    return page_event::up_to_date();
}

}  // namespace

void run_update_check(const UpdaterEnv& env, EventLoopProxy& proxy, UpdateState& state,
                      const std::optional<std::string>& override_url, std::chrono::nanoseconds delay,
                      Announce announce) {
    if (delay != std::chrono::nanoseconds::zero()) env.sleep(delay);
    if (announce == Announce::Yes) send_update_event(proxy, state, page_event::checking());
    UpdateInfo info = check_for_update(env, override_url);
    const std::string event = report_check(info);
    {
        std::lock_guard lock(state.mutex);
        state.busy = false;
        state.last_result = std::move(info);
    }
    send_update_event(proxy, state, event);
}

void start_update_check(UpdaterEnv env, ProxyRef proxy, UpdateStateRef state, std::optional<std::string> override_url,
                        std::chrono::nanoseconds delay, Announce announce) {
    {
        std::lock_guard lock(state->mutex);
        if (state->busy) return;
        state->busy = true;
    }
    spawn_detached_thread([env = std::move(env), proxy = std::move(proxy), state = std::move(state),
                           override_url = std::move(override_url), delay,
                           announce] { run_update_check(env, *proxy, *state, override_url, delay, announce); });
}

void start_update_check(const Settings& settings, ProxyRef proxy, UpdateStateRef state,
                        std::optional<std::string> override_url, std::chrono::nanoseconds delay, Announce announce) {
    start_update_check(system_updater_env(settings), std::move(proxy), std::move(state), std::move(override_url), delay,
                       announce);
}

}  // namespace tavi
