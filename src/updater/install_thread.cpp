/*
 * Carries one update from request to restart, sending the page an event at each stage. The release
 * comes from the last check or a fresh one, is applied, and is then started; the Quit event is
 * posted only after that start succeeds. Every earlier exit goes through `finish_with`, so `busy`
 * is cleared on each of them.
 */
#include "updater/install_thread.h"

#include <chrono>
#include <mutex>

#include "bridge/page_events.h"
#include "log/log.h"
#include "platform/thread.h"
#include "updater/install.h"
#include "updater/update_check.h"
#include "updater/update_events.h"

namespace tavi {

namespace {

// Lets the page show "restarting" before the new client takes over.
constexpr std::chrono::milliseconds RESTART_PAUSE{500};

void finish_with(EventLoopProxy& proxy, UpdateState& state, const std::string& event) {
    {
        // The inner block drops the lock before the event goes out, so the send runs without the
        // mutex held and whatever reacts to the event finds `busy` already clear.
        std::lock_guard lock(state.mutex);
        state.busy = false;
    }
    send_update_event(proxy, state, event);
}

}  // namespace

void run_update_install(const UpdaterEnv& env, EventLoopProxy& proxy, UpdateState& state,
                        const std::optional<UpdateInfo>& last_result, const std::optional<std::string>& override_url) {
    send_update_event(proxy, state, page_event::updating());
    // A remembered result counts only if it succeeded and offered an update; otherwise a new check
    // is made. `override_url` matters only for that new check.
    const UpdateInfo info = last_result && last_result->ok && last_result->update_available
                                ? *last_result
                                : check_for_update(env, override_url);
    if (!info.ok) return finish_with(proxy, state, page_event::install_error(info.error));
    if (!info.update_available) return finish_with(proxy, state, page_event::up_to_date());

    const Result<std::string> installed = apply_update(env, info);
    if (!installed) {
        append_log("update apply failed: " + installed.error());
        return finish_with(proxy, state, page_event::install_error(installed.error()));
    }
    append_log("update applied to " + info.remote_version + "; relaunching " + *installed);
    send_update_event(proxy, state, page_event::restarting());
    env.sleep(RESTART_PAUSE);
    // The files are already swapped here, so a failed start leaves the new executable on disk
    // while this client runs on.
    if (const Status started = relaunch(env, *installed); !started) {
        append_log(started.error());
        return finish_with(proxy, state, page_event::install_error(started.error()));
    }
    // The new client is starting; `busy` stays set so nothing else begins in this one.
    proxy.post_app_event(Quit{});
}

void start_update_install(UpdaterEnv env, ProxyRef proxy, UpdateStateRef state, std::optional<UpdateInfo> last_result,
                          std::optional<std::string> override_url) {
    // The closure owns its values by move, because the detached thread can outlive the caller's
    // frame; the references passed below stay valid for the whole run.
    spawn_detached_thread([env = std::move(env), proxy = std::move(proxy), state = std::move(state),
                           last_result = std::move(last_result), override_url = std::move(override_url)] {
        run_update_install(env, *proxy, *state, last_result, override_url);
    });
}

void start_update_install(const Settings& settings, ProxyRef proxy, UpdateStateRef state,
                          std::optional<UpdateInfo> last_result, std::optional<std::string> override_url) {
    start_update_install(system_updater_env(settings), std::move(proxy), std::move(state), std::move(last_result),
                         std::move(override_url));
}

}  // namespace tavi
