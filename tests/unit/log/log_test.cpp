/*
 * Runs append_log against a real tavi.log and compares the whole file afterwards, so a stray
 * prefix or a missing line feed shows up. Each test first creates a TempDataFolder, which has to
 * outlive its calls because log_path() asks client_folders() for the folder anew each time.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include "fakes/temp_data_folder.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace tavi {
namespace {

std::string log_path() { return platform::join_path(client_folders().data, "tavi.log"); }

// A log that can't be read gives nullopt, which keeps it apart from an empty one.
std::optional<std::string> log_text() {
    auto content = platform::read_file(log_path());
    if (!content) return std::nullopt;
    return *content;
}

TEST(AppendLog, CreatesTheMissingDataFolderAndAppendsBareLines) {
    TempDataFolder data;
    ASSERT_EQ(platform::file_kind(client_folders().data), platform::FileKind::Missing);
    append_log("update check failed: offline");
    EXPECT_EQ(platform::file_kind(client_folders().data), platform::FileKind::Directory);
    append_log("second");
    EXPECT_EQ(log_text(), "update check failed: offline\nsecond\n");
}

TEST(AppendLog, WritesTheMessageUnchangedEvenWithLineFeedsOrEmpty) {
    TempDataFolder data;
    append_log("first\nsecond\r\nthird");
    // An empty message still ends its line, which gives the second of the two line feeds after
    // "third".
    append_log("");
    append_log("\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0");
    EXPECT_EQ(log_text(), "first\nsecond\r\nthird\n\n\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\n");
}

TEST(AppendLog, DeletedLogIsRecreatedByTheNextLine) {
    TempDataFolder data;
    append_log("before");
    ASSERT_TRUE(platform::remove_file(log_path()));
    append_log("after");
    EXPECT_EQ(log_text(), "after\n");
}

TEST(AppendLog, UnwritableLogIsSilentlyLost) {
    TempDataFolder data;
    // A folder in the log's place makes every open fail.
    ASSERT_TRUE(platform::create_folders(platform::join_path(log_path(), "inside")));
    append_log("lost");
    // The test gets this far only if append_log returns normally after the failed open; the folder
    // in the way is left alone.
    EXPECT_EQ(platform::file_kind(log_path()), platform::FileKind::Directory);
}

}  // namespace
}  // namespace tavi
