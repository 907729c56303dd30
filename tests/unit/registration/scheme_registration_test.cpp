/*
 * Runs the URL scheme registration against XDG folders inside a temporary folder, with a scripted
 * process runner in place of xdg-mime. The runner and the wait callback append to one shared list,
 * so the test sees the order of the steps as well as their number. The second registration has to
 * find its answer in the files left by the first.
 */
#include "registration/scheme_registration.h"

#include <gtest/gtest.h>

#include "fakes/temp_data_folder.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "unit/platform/platform_test_support.h"

namespace tavi {
namespace {

using test::ScopedEnv;

// The XDG folders in a temporary folder; the stand-in xdg-mime makes the default the way the real
// one does, in $XDG_CONFIG_HOME/mimeapps.list.
TEST(SchemeRegistration, WritesOnlyAfterTheWaitAndNeitherWaitsNorRunsAnythingOnceCurrent) {
    // Declared before the environment overrides, so it is destroyed after them and the folder
    // outlives the variables that point into it.
    TempDataFolder root;
    const std::string config = platform::join_path(root.root(), "config");
    ScopedEnv config_home("XDG_CONFIG_HOME", config);
    ScopedEnv config_dirs("XDG_CONFIG_DIRS", platform::join_path(root.root(), "etc"));
    ScopedEnv data_home("XDG_DATA_HOME", platform::join_path(root.root(), "data"));
    ScopedEnv data_dirs("XDG_DATA_DIRS", platform::join_path(root.root(), "share"));
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::nullopt);

    std::vector<std::string> steps;
    const platform::ProcessRunner xdg_mime =
        [&](const std::string& program, const std::vector<std::string>& args) -> Result<platform::ProcessOutput> {
        steps.push_back(program + " " + args.at(0));
        if (args.at(0) == "default") {
            // The arguments are "default", the desktop entry and the type, written to the list as
            // type=entry. Without this file the second registration would not see itself as the
            // default and would run the tool again.
            EXPECT_TRUE(platform::create_folders(config));
            EXPECT_TRUE(platform::write_file(platform::join_path(config, "mimeapps.list"),
                                             "[Default Applications]\n" + args.at(2) + "=" + args.at(1) + "\n"));
        }
        return platform::ProcessOutput{0, "", ""};
    };
    const auto wait = [&] { steps.push_back("wait for the first frame"); };

    register_url_scheme(xdg_mime, wait);
    EXPECT_EQ(steps, (std::vector<std::string>{"wait for the first frame", "xdg-mime default"}));

    steps.clear();
    register_url_scheme(xdg_mime, wait);
    EXPECT_EQ(steps, std::vector<std::string>{});
}

}  // namespace
}  // namespace tavi
