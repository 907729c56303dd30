/*
 * Checks that a state file is replaced as a whole and reads back either as its text or as missing.
 * Each test creates a TempDataFolder before it touches any file, then works by bare file name
 * through write_state_file and read_state_file.
 */
#include "app/state_file.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/folders.h"
#include "fakes/temp_data_folder.h"

namespace tavi {
namespace {

TEST(StateFile, WriteReplacesWholeContentAndLeavesNoTemporaryFile) {
    TempDataFolder data;
    ASSERT_TRUE(write_state_file("server_url.txt", "https://a.example/long/old/content"));
    ASSERT_TRUE(write_state_file("server_url.txt", "https://b.example"));
    EXPECT_EQ(read_state_file("server_url.txt"), "https://b.example");
    EXPECT_EQ(data.entries(), std::vector<std::string>{"server_url.txt"});
}

TEST(StateFile, FailedWriteKeepsTheOldContent) {
    TempDataFolder data;
    ASSERT_TRUE(write_state_file("window.txt", "x=1\n"));
    // A non-empty folder where the temporary file would go makes the write fail.
    const std::string blocker = state_file_path("window.txt") + "." + data.pid_text() + ".tmp";
    ASSERT_TRUE(platform::create_folders(platform::join_path(blocker, "inside")));
    EXPECT_FALSE(write_state_file("window.txt", "x=2\n"));
    EXPECT_EQ(read_state_file("window.txt"), "x=1\n");
}

TEST(StateFile, InvalidUtf8ReadsAsMissing) {
    TempDataFolder data;
    // No write_state_file call has run in this test, so the folder is created by hand before a
    // file goes into it.
    ASSERT_TRUE(platform::create_folders(client_folders().data));
    // Goes past write_state_file to put the raw bytes on disk; 0xFF occurs in no valid UTF-8 text.
    ASSERT_TRUE(platform::write_file(state_file_path("server_url.txt"), "https://\xFF"));
    EXPECT_EQ(read_state_file("server_url.txt"), std::nullopt);
    EXPECT_EQ(read_state_file("absent.txt"), std::nullopt);
}

}  // namespace
}  // namespace tavi
