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

}  // namespace
}  // namespace tavi
