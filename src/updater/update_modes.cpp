/*
 * Runs an update check, and on request the installation, for the command line, and turns the
 * outcome into an exit code. Both modes begin with check_for_update; the applying one hands that
 * same UpdateInfo to apply_update and the resulting string to relaunch, stopping at the first step
 * that fails. A failed check is reported inside the JSON line by the check-only mode, but on
 * standard error by the applying mode.
 */
#include "updater/update_modes.h"

#include "bridge/json_escape.h"
#include "common/version.h"
#include "platform/console.h"
#include "updater/install.h"
#include "updater/update_check.h"

namespace tavi {

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_INSTALL_FAILED = 1;
constexpr int EXIT_CHECK_FAILED = 2;
constexpr int EXIT_RELAUNCH_FAILED = 3;

std::string quoted(std::string_view value) { return "\"" + json_escape(value) + "\""; }

const char* json_bool(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string update_status_line(const UpdateInfo& info) {
    // Without a binary entry both values are empty strings, so "primary" and "sha256" still appear
    // and the line keeps the same keys in the same order.
    const std::string primary = info.binary ? info.binary->name : "";
    const std::string sha256 = info.binary ? info.binary->sha256 : "";
    return std::string("{\"ok\":") + json_bool(info.ok) + ",\"error\":" + quoted(info.error) +
           ",\"current_version\":" + quoted(info.current_version) +
           ",\"remote_version\":" + quoted(info.remote_version) + ",\"manifest_url\":" + quoted(info.manifest_url) +
           ",\"base_url\":" + quoted(info.base_url) + ",\"mirror\":" + quoted(info.mirror) +
           ",\"update_available\":" + json_bool(info.update_available) + ",\"primary\":" + quoted(primary) +
           ",\"sha256\":" + quoted(sha256) + "}";
}

int run_check_update_mode(const UpdaterEnv& env, const std::optional<std::string>& override_url) {
    const UpdateInfo info = check_for_update(env, override_url);
    platform::write_stdout(update_status_line(info) + "\n");
    // Depends on `ok` alone: an available update and an up-to-date client both give 0, so a script
    // has to read "update_available" from the line to tell them apart.
    return info.ok ? EXIT_DONE : EXIT_CHECK_FAILED;
}

int run_apply_update_mode(const UpdaterEnv& env, const std::optional<std::string>& override_url,
                          RelaunchChoice relaunch_choice) {
    const UpdateInfo info = check_for_update(env, override_url);
    if (!info.ok) {
        platform::write_stderr("update check failed: " + info.error + "\n");
        return EXIT_CHECK_FAILED;
    }
    // Also reached when the manifest has no entry for this binary, or when its version is newer
    // but the digest equals that of the running executable. None of these is an error, so the code
    // is 0.
    if (!info.update_available) {
        platform::write_stdout("up to date (" + std::string(APP_VERSION) + ")\n");
        return EXIT_DONE;
    }
    const Result<std::string> installed = apply_update(env, info);
    if (!installed) {
        platform::write_stderr("update failed: " + installed.error() + "\n");
        return EXIT_INSTALL_FAILED;
    }
    // Written before the relaunch, so a run that ends with code 3 has still reported the finished
    // installation on standard output.
    platform::write_stdout("updated to " + info.remote_version + " (" + *installed + ")\n");
    if (relaunch_choice == RelaunchChoice::Relaunch) {
        // relaunch's error already begins with "relaunch failed: ".
        if (const Status started = relaunch(env, *installed); !started) {
            platform::write_stderr(started.error() + "\n");
            return EXIT_RELAUNCH_FAILED;
        }
    }
    return EXIT_DONE;
}

}  // namespace tavi
