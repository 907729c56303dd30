/*
 * Binds the updater's replaceable environment to the real system. The two helpers fit platform
 * calls to the TransferRunner and ProgramStarter signatures by fixing the console window choice,
 * and system_updater_env puts them into the record with the clock, the sleeper and the settings.
 */
#include "updater/updater_env.h"

#include <thread>

#include "platform/clock.h"
#include "platform/env.h"

namespace tavi {

namespace {

Result<platform::ProcessOutput> run_system_transfer_tool(const std::vector<std::string>& arguments,
                                                         const platform::OutputLimit& limit) {
    // A failed lookup returns here, before any process is started, and its error becomes the
    // runner's error.
    const Result<std::string> tool = platform::find_transfer_tool();
    if (!tool) return failure(tool.error());
    return platform::run_and_capture(*tool, arguments, platform::ConsoleWindow::Hidden, limit);
}

Status start_detached_program(const std::string& program, const std::vector<std::string>& arguments,
                              const std::optional<std::string>& folder) {
    return platform::start_detached(program, arguments, folder, platform::ConsoleWindow::Default);
}

}  // namespace

UpdaterEnv system_updater_env(Settings settings) {
    // `limits` and `report_progress` are not named, so they keep their defaults: 256 KiB for a
    // manifest, 512 MiB for a release file and no progress callback. Designated initializers must
    // stay in the order of the struct's fields.
    return UpdaterEnv{
        .settings = std::move(settings),
        .run_transfer_tool = run_system_transfer_tool,
        .sleep = [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); },
        .unix_seconds = platform::unix_time_seconds,
        .executable_path = platform::executable_path,
        .start_program = start_detached_program,
        .run_system_tool = platform::system_process_runner(),
    };
}

}  // namespace tavi
