// Linux only: open_external starts the real xdg-open found on PATH, here a recording stand-in.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bridge/external_links.h"
#include "fakes/temp_data_folder.h"
#include "platform/env.h"

namespace tavi {
namespace {

// Puts an xdg-open first on PATH that appends one line per run to `runs.txt`: the argument
// count, then each argument in brackets.
class RecordingXdgOpen {
public:
    RecordingXdgOpen() : bin_(std::filesystem::path(folder_.root()) / "bin") {
        std::filesystem::create_directories(bin_);
        const auto script = bin_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "line=\"$#\"\n"
                                 "for a in \"$@\"; do line=\"$line [$a]\"; done\n"
                                 "printf '%s\\n' \"$line\" >> '"
                              << runs().string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        saved_path_ = platform::get_env("PATH");
        platform::set_env("PATH", bin_.string() + ":" + saved_path_.value_or("/usr/bin:/bin"));
    }
    ~RecordingXdgOpen() { platform::set_env("PATH", saved_path_); }

    std::filesystem::path runs() const { return bin_.parent_path() / "runs.txt"; }

    // The recorded lines once there are `count` of them; what is there after 20 s (hang guard).
    std::vector<std::string> wait_for_runs(size_t count) const {
        std::vector<std::string> lines;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            lines.clear();
            std::ifstream in(runs());
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }

private:
    TempDataFolder folder_;
    std::filesystem::path bin_;
    std::optional<std::string> saved_path_;
};

TEST(OpenExternalXdg, StartsXdgOpenWithTheTrimmedAddressAsItsOnlyArgumentAndNothingForRefusedOnes) {
    RecordingXdgOpen xdg_open;
    for (const char* refused :
         {"javascript:alert(1)", "file:///etc/passwd", "HTTPS://example.org", "https://exa\nmple.org", ""}) {
        open_external(refused);
    }
    open_external("  https://example.org/a b?c=\"d\"&e=$(f) \t");
    open_external("http://127.0.0.1:8443/;rm -rf x");

    const auto runs = xdg_open.wait_for_runs(2);
    ASSERT_EQ(runs.size(), 2u);
    // Detached runs may finish in either order.
    EXPECT_TRUE(
        (runs[0] < runs[1] ? runs : std::vector{runs[1], runs[0]}) ==
        (std::vector<std::string>{"1 [http://127.0.0.1:8443/;rm -rf x]", "1 [https://example.org/a b?c=\"d\"&e=$(f)]"}))
        << runs[0] << "\n"
        << runs[1];
}

}  // namespace
}  // namespace tavi
