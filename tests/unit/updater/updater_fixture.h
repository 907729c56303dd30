/*
 * Gives the updater's tests an UpdaterEnv whose every outside effect is played by one
 * UpdaterWorld. A test sets up replies and errors on the world, passes env() to the code under
 * test, then reads back the recorded waits, program starts, files and log. The callbacks in the
 * environment point back to the world, so it has to outlive whatever runs with them. The
 * recordings are kept under a mutex because updater code may run on its own threads.
 */
#pragma once
// A test world for the updater: a temporary folder (also the data folder, so log lines land in
// it), a fake transfer tool, recorded waits instead of sleeping, a fixed clock, a stand-in
// executable and a recording program starter.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "fakes/fake_transfer_tool.h"
#include "fakes/temp_data_folder.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/sha256.h"
#include "updater/updater_env.h"

namespace tavi {

class UpdaterWorld {
public:
    // Appears in the requests as "?t=1700000000".
    static constexpr uint64_t NOW = 1700000000;

    const Settings settings{"https://msk.tavi.example", "tavi.example", "192.0.2.10"};
    const std::string primary_manifest = "https://msk.tavi.example/dl/manifest.txt";
    const std::string mirror_manifest = "https://tavi.example/tavi/manifest.txt";

    // Declared before executable, whose initial value needs the folder's path; members are
    // initialised in this order.
    TempDataFolder temp;
    FakeTransferTool tool;
    std::string executable = platform::join_path(temp.root(), "tavi-under-test");
    std::optional<std::string> executable_error;  // set to make the executable impossible to locate
    std::optional<std::string> start_error;        // set to make starting a program fail

    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        std::optional<std::string> folder;
    };

    UpdaterWorld() { write(executable, "running build"); }

    UpdaterEnv env() {
        return UpdaterEnv{
            .settings = settings,
            .run_transfer_tool = tool.runner(),
            .sleep = [this](std::chrono::nanoseconds d) { record_sleep(d); },
            .unix_seconds = [] { return NOW; },
            .executable_path = [this]() -> Result<std::string> {
                // Read at the time of the call, so a test may set or clear the error after env()
                // was taken.
                if (executable_error) return failure(*executable_error);
                return executable;
            },
            .start_program = [this](const std::string& program, const std::vector<std::string>& arguments,
                                    const std::optional<std::string>& folder) -> Status {
                std::lock_guard lock(mutex_);
                // Recorded before the error is returned, so a failed start can be seen in starts()
                // too.
                starts_.push_back({program, arguments, folder});
                if (start_error) return failure(*start_error);
                return {};
            },
        };
    }

    std::vector<std::chrono::milliseconds> sleeps() const {
        // A copy is returned under the lock, so the caller can compare it while other threads go
        // on recording.
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    std::vector<Start> starts() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }

    std::string path(std::string_view name) const { return platform::join_path(temp.root(), name); }

    // ASSERT_TRUE works only in functions returning void; a failure marks the test as failed but
    // leaves just this function.
    static void write(const std::string& path, std::string_view content) {
        ASSERT_TRUE(platform::write_file(path, content).has_value()) << path;
    }
    // The text for a failed read differs from that of an empty file, which gives "". This is how
    // log() shows that nothing was ever logged.
    static std::string read(const std::string& path) { return platform::read_file(path).value_or("<missing>"); }
    static bool exists(const std::string& path) { return platform::file_kind(path) != platform::FileKind::Missing; }
    static std::string digest_of(std::string_view content) {
        return text::hex_lower(platform::sha256(content).value());
    }

    std::string log() const { return read(platform::join_path(client_folders().data, "tavi.log")); }

private:
    void record_sleep(std::chrono::nanoseconds d) {
        std::lock_guard lock(mutex_);
        // Fractions of a millisecond are cut off: a wait of 1.5 ms is recorded as 1 ms.
        sleeps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    }

    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> sleeps_;
    std::vector<Start> starts_;
};

}  // namespace tavi
