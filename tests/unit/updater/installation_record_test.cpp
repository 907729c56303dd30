#include "updater/installation_record.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "updater_fixture.h"

namespace tavi {
namespace {

TEST(RecordInstallation, ALinkPlantedAtTheRecordsNameIsReplacedNotWrittenThrough) {
    UpdaterWorld world;
    const std::string elsewhere = world.path("elsewhere.txt");
    UpdaterWorld::write(elsewhere, "not the updater's");
    const std::string record = installation_record_path(world.executable);
    std::error_code error;
    std::filesystem::create_symlink(elsewhere, record, error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

    ASSERT_TRUE(record_installation(world.executable, UpdaterWorld::digest_of("new build")));

    EXPECT_EQ(UpdaterWorld::read(elsewhere), "not the updater's");
    EXPECT_EQ(platform::file_kind(record), platform::FileKind::Regular);
}

TEST(RecordInstallation, NamesTheInstallerByItsIdAndStartTime) {
    UpdaterWorld world;
    ASSERT_TRUE(record_installation(world.executable, "abc"));
    const auto started = platform::process_start_time(platform::process_id());
    ASSERT_TRUE(started);
    EXPECT_EQ(UpdaterWorld::read(installation_record_path(world.executable)),
              "abc " + std::to_string(platform::process_id()) + " " + std::to_string(*started) + "\n");
}

}  // namespace
}  // namespace tavi

namespace tavi {
namespace {

TEST(CreateNewFile, NeverOpensWhatAlreadyHoldsTheName) {
    UpdaterWorld world;
    const std::string file = world.path("taken");
    UpdaterWorld::write(file, "first");
    EXPECT_FALSE(platform::create_new_file(file, "second"));
    EXPECT_EQ(UpdaterWorld::read(file), "first");
    ASSERT_TRUE(platform::create_folders(world.path("folder")));
    EXPECT_FALSE(platform::create_new_file(world.path("folder"), "x"));

    ASSERT_TRUE(platform::create_new_file(world.path("fresh"), "content"));
    EXPECT_EQ(UpdaterWorld::read(world.path("fresh")), "content");
}

}  // namespace
}  // namespace tavi
