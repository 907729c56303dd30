// The committed inputs of every fuzz target, seeds and regressions alike, hold the target's
// properties. fuzz/regressions/<target>/ keeps each input that once found a fault.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "fakes/temp_data_folder.h"
#include "properties/properties.h"

namespace tavi {
namespace {

using Check = std::function<std::string(std::string_view)>;

// The keys are also the folder names under each kind of input, so renaming one means renaming its
// folders. A check returns an empty string when the properties hold and a description otherwise.
const std::map<std::string, Check>& checks() {
    static const std::map<std::string, Check> all{
        {"text", fuzz::check_text},
        {"json_escape", fuzz::check_json_escape},
        {"manifest", fuzz::check_manifest},
        {"window_placement", fuzz::check_window_placement},
        {"command_line", fuzz::check_command_line},
        {"server_address", fuzz::check_server_address},
        {"dispatcher", fuzz::check_dispatcher},
        {"hand_over_line", fuzz::check_hand_over_line},
        {"desktop_exec", fuzz::check_desktop_exec},
    };
    return all;
}

// Binary mode keeps line endings as stored; text mode on Windows would change the input.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Walks kind/target/input and returns how many inputs ran, so that callers can fail on an empty
// tree, which would otherwise pass.
size_t run_inputs(const std::string& kind) {
    size_t count = 0;
    const std::filesystem::path root = std::filesystem::path(TAVI_FUZZ_DIR) / kind;
    for (const auto& folder : std::filesystem::directory_iterator(root)) {
        const auto check = checks().find(folder.path().filename().string());
        EXPECT_NE(check, checks().end()) << "inputs for no known target: " << folder.path();
        // The unknown folder has already failed the test; skipping it lets the others still run.
        if (check == checks().end()) continue;
        for (const auto& input : std::filesystem::directory_iterator(folder.path())) {
            // A new data folder for each input keeps state from one check out of the next.
            TempDataFolder data;
            EXPECT_EQ(check->second(read_bytes(input.path())), "") << input.path();
            ++count;
        }
    }
    return count;
}

TEST(FuzzInputs, EveryInputThatOnceFoundAFaultHoldsItsTargetsProperties) { EXPECT_GT(run_inputs("regressions"), 0u); }

TEST(FuzzInputs, EverySeedHoldsItsTargetsProperties) {
    EXPECT_GT(run_inputs("corpus"), 0u);
    // The other direction of the folder check: a target added to checks() needs a corpus folder
    // too, while one under regressions is optional.
    for (const auto& [target, check] : checks()) {
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(TAVI_FUZZ_DIR) / "corpus" / target)) << target;
    }
}

}  // namespace
}  // namespace tavi
