#include "updater/leftovers.h"

#include <gtest/gtest.h>

#include "platform/release_files.h"
#include "updater_fixture.h"

namespace tavi {
namespace {

TEST(RemoveUpdateLeftovers, DeletesLeftoverFilesButNotFoldersOrOtherFiles) {
    UpdaterWorld world;
    const std::string& exe = world.executable;
    for (const char* suffix : {".old", ".update", ".part"}) UpdaterWorld::write(exe + suffix, "left over");
    ASSERT_TRUE(platform::create_folders(world.path("keep.old")));
    UpdaterWorld::write(world.path("other.old"), "not ours");

    const auto loader = platform::loader_entry_name();
    std::string loader_old, loader_update_folder;
    if (loader) {
        loader_old = world.path(std::string(*loader) + ".old");
        loader_update_folder = world.path(std::string(*loader) + ".update");
        UpdaterWorld::write(loader_old, "left over");
        ASSERT_TRUE(platform::create_folders(loader_update_folder));
    }
    ASSERT_TRUE(platform::create_folders(exe + ".part.d"));

    remove_update_leftovers_beside(exe);

    for (const char* suffix : {".old", ".update", ".part"}) EXPECT_FALSE(UpdaterWorld::exists(exe + suffix)) << suffix;
    EXPECT_EQ(UpdaterWorld::read(exe), "running build");
    EXPECT_EQ(UpdaterWorld::read(world.path("other.old")), "not ours");
    EXPECT_EQ(platform::file_kind(world.path("keep.old")), platform::FileKind::Directory);
    if (loader) {
        EXPECT_FALSE(UpdaterWorld::exists(loader_old));
        EXPECT_EQ(platform::file_kind(loader_update_folder), platform::FileKind::Directory);
    }
}

TEST(RemoveUpdateLeftovers, AFolderOfALeftoversNameIsLeftAlone) {
    UpdaterWorld world;
    const std::string folder = world.executable + ".old";
    ASSERT_TRUE(platform::create_folders(folder));
    UpdaterWorld::write(platform::join_path(folder, "inside"), "x");
    remove_update_leftovers_beside(world.executable);
    EXPECT_EQ(UpdaterWorld::read(platform::join_path(folder, "inside")), "x");
}

TEST(RemoveUpdateLeftovers, AnInstallationInterruptedBeforeTheExecutableGetsItsOldLoaderBack) {
    // A record names the executable being installed; the loader was already swapped. When the
    // executable in place is the recorded one the installation had finished its swaps and only
    // the backups go; otherwise the loader's backup is moved back.
    const auto loader = platform::loader_entry_name();
    if (!loader || !platform::loader_bound_to_build()) GTEST_SKIP() << "no loader bound to its build here";
    for (const bool executable_swapped : {false, true}) {
        SCOPED_TRACE(executable_swapped ? "executable swapped" : "executable not swapped");
        UpdaterWorld world;
        const std::string target = world.path(*loader);
        UpdaterWorld::write(target, "new loader");
        UpdaterWorld::write(target + ".old", "old loader");
        const std::string recorded = executable_swapped ? "running build" : "new build";
        UpdaterWorld::write(world.executable + ".installing", UpdaterWorld::digest_of(recorded) + "\n");

        remove_update_leftovers_beside(world.executable);

        EXPECT_EQ(UpdaterWorld::read(target), executable_swapped ? "new loader" : "old loader");
        EXPECT_FALSE(UpdaterWorld::exists(target + ".old"));
        EXPECT_FALSE(UpdaterWorld::exists(world.executable + ".installing"));
        EXPECT_EQ(UpdaterWorld::read(world.executable), "running build");
    }
}

}  // namespace
}  // namespace tavi
