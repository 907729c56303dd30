#pragma once
// Child processes, always from an argument vector and never through a shell.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavi::platform {

uint32_t process_id();

// Whether a process with this id exists now (it may be another program that reuses the id).
bool process_exists(uint32_t pid);

// When the process started, in the system's own reckoning: what tells it from a later process
// that reuses its id. Linux: clock ticks since boot (/proc/<pid>/stat); Windows: its creation
// time (GetProcessTimes) in 100 ns units. None when there is no such process or it may not be
// asked (Windows: another user's).
std::optional<uint64_t> process_start_time(uint32_t pid);

// How long ago the process started; none as above.
std::optional<std::chrono::milliseconds> process_age(uint32_t pid);

// Whether a console window may appear for the child (Windows: CREATE_NO_WINDOW when Hidden).
enum class ConsoleWindow { Hidden, Default };

struct ProcessOutput {
    int exit_code = 0;    // the exit status; on Linux a child killed by signal N gives 128 + N
    std::string out;      // standard output, in full (up to the limit below)
    std::string err;      // standard error, in full
    bool limit_reached = false;  // the child was ended for passing its OutputLimit
};

// How much a captured child may produce: past `max_bytes` it is ended at once. What is counted is
// its standard output, or, when `file` names one, the size of that file (a download it writes).
// The file is looked at every few tens of milliseconds, so it may pass the limit by what the
// child writes in that time; `on_file_size`, when set, is told the size each time it is looked
// at (on the thread that waits for the child, or one of its own).
struct OutputLimit {
    uint64_t max_bytes = UINT64_MAX;
    std::optional<std::string> file;
    std::function<void(uint64_t)> on_file_size{};
};

// The error of a program that is not there to start.
inline constexpr std::string_view PROGRAM_NOT_FOUND = "program not found";

// Runs `program` with `arguments` (not including the program itself), standard input empty,
// both output streams captured without deadlock, and waits for its end. A program without a
// folder part is searched on PATH (Windows: the system's usual search). The error is
// PROGRAM_NOT_FOUND or the system error text when the process cannot be started.
// The child does not outlive the caller: killed when the calling thread's process ends (Linux:
// SIGKILL at the death of the thread that started it; Windows: a job object that kills on close).
Result<ProcessOutput> run_and_capture(const std::string& program, const std::vector<std::string>& arguments,
                                      ConsoleWindow console, const OutputLimit& limit = {});

// Runs a program with arguments and waits for it, output captured: the seam through which code
// that runs system tools is tested with recorded runs.
using ProcessRunner =
    std::function<Result<ProcessOutput>(const std::string& program, const std::vector<std::string>& arguments)>;

// run_and_capture without a console window.
inline ProcessRunner system_process_runner() {
    return [](const std::string& program, const std::vector<std::string>& arguments) {
        return run_and_capture(program, arguments, ConsoleWindow::Hidden);
    };
}

// Starts `program` and does not wait for it. The standard handles are inherited; `folder`, when
// given, is its current directory. No zombie is left behind on Linux.
Status start_detached(const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& folder, ConsoleWindow console);

// The first folder of a PATH-style list (entries separated by `path_list_separator`; on Windows an
// entry may be in double quotes) that holds a regular file `name`, joined with it. Empty and
// relative entries are skipped, so the current directory is never searched. Used by the
// lookups above; exposed for tests.
std::optional<std::string> find_on_path(std::string_view name, std::string_view path_list);
extern const char path_list_separator;  // ':' on Linux, ';' on Windows

// The transfer tool: "curl.exe" in the executable's folder, the system folder, the Windows folder,
// then PATH (Windows); "curl" in the executable's folder, /usr/bin, /bin, then PATH (Linux).
// Never the current directory. The error is PROGRAM_NOT_FOUND.
Result<std::string> find_transfer_tool();

}  // namespace tavi::platform
