#pragma once
// What the updater takes from the outside world, gathered in one value so that tests can
// replace each part: the built-in sites, the transfer tool and the sizes it may bring, waiting,
// the clock, the running executable's path and the starting of a program.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/settings.h"
#include "kits/task_progress.h"
#include "platform/process.h"

namespace tavi {

// Runs the transfer tool with `arguments` (the program itself not included), without a console
// window and with standard input empty, and waits for its end; a tool that passes `limit` is
// ended at once. The error says why it could not be started ("program not found" or a system
// error text).
using TransferRunner = std::function<Result<platform::ProcessOutput>(const std::vector<std::string>& arguments,
                                                                     const platform::OutputLimit& limit)>;

// A manifest is a few lines: a body past this is no manifest.
inline constexpr uint64_t MANIFEST_SIZE_LIMIT = 256 * 1024;
// The manifest does not give the sizes of the release files, so their bound is generous.
inline constexpr uint64_t RELEASE_FILE_SIZE_LIMIT = 512ull * 1024 * 1024;

struct TransferLimits {
    uint64_t manifest_bytes = MANIFEST_SIZE_LIMIT;
    uint64_t file_bytes = RELEASE_FILE_SIZE_LIMIT;
};

// Blocks the calling thread for the given time.
using Sleeper = std::function<void(std::chrono::nanoseconds)>;

// Whole seconds since 1970-01-01 00:00 UTC, 0 when the clock reads earlier.
using UnixClock = std::function<uint64_t()>;

// The full path of the running executable, or the system error text.
using ExecutableLocator = std::function<Result<std::string>()>;

// Starts `program` with `arguments` and, when given, `folder` as its current directory; default
// creation flags, standard handles inherited; not waited for. The error is the system error text.
using ProgramStarter = std::function<Status(const std::string& program, const std::vector<std::string>& arguments,
                                            const std::optional<std::string>& folder)>;

struct UpdaterEnv {
    Settings settings;
    TransferRunner run_transfer_tool;
    Sleeper sleep;
    UnixClock unix_seconds;
    ExecutableLocator executable_path;
    ProgramStarter start_program;
    TransferLimits limits{};
    // The system's tools that keep an installed copy's entry in step after an update
    // (platform/installation_entry.h); when empty, the entry is left alone.
    platform::ProcessRunner run_system_tool{};
    // Told how far an installation's downloads are (hidden once they are over), for the window's
    // taskbar button or dock entry; from the installing thread. Empty for a run without a window.
    std::function<void(const TaskProgress&)> report_progress{};
};

// The real world: the transfer tool found by platform::find_transfer_tool at each run, the
// system clock, this process's executable, detached child processes and the system's tools.
UpdaterEnv system_updater_env(Settings settings);

}  // namespace tavi
