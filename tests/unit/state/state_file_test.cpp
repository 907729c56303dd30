#include "state/state_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "fakes/temp_data_folder.h"
#include "instance/single_instance.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/folders.h"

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
    ASSERT_TRUE(platform::create_folders(client_folders().data));
    ASSERT_TRUE(platform::write_file(state_file_path("server_url.txt"), "https://\xFF"));
    EXPECT_EQ(read_state_file("server_url.txt"), std::nullopt);
    EXPECT_EQ(read_state_file("absent.txt"), std::nullopt);
}

// Other local users must not read the instance token (it lets them hand links to this client),
// nor the other state files. Windows keeps them out with the per-user folder's access list.
TEST(StateFile, FoldersAndFilesTheClientCreatesAreItsUsersAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "access lists, not modes, on Windows";
#else
    namespace fs = std::filesystem;
    TempDataFolder data;
    ASSERT_FALSE(fs::exists(client_folders().data));
    ASSERT_TRUE(write_state_file(INSTANCE_FILE, "5000 0123456789abcdef0123456789abcdef\n"));
    ASSERT_TRUE(write_state_file("server_url.txt", "https://a.example"));
    // A temporary file an earlier run with this process id left behind with an open mode.
    const std::string stale = state_file_path("window.txt") + "." + data.pid_text() + ".tmp";
    ASSERT_TRUE(platform::write_file(stale, "old"));
    fs::permissions(stale,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(write_state_file("window.txt", "x=1\n"));
    append_log("a line");
    const auto mode = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::all; };
    const auto private_file = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(mode(client_folders().data), fs::perms::owner_all);
    for (const char* name : {"instance.txt", "server_url.txt", "window.txt", "tavi.log"}) {
        EXPECT_EQ(mode(state_file_path(name)), private_file) << name;
    }
#endif
}

TEST(StateFile, TemporaryFilesOfDeadRunsAreRemovedAndThoseOfLiveWritersKept) {
    TempDataFolder data;
    ASSERT_TRUE(platform::create_folders(client_folders().data));
    // Above the largest process id Linux hands out, and not a Windows one either (not a multiple of 4).
    const std::string dead = "4999999";
    const std::string own = data.pid_text();
    const struct {
        std::string name;
        bool directory;
        bool old;
        bool removed;
    } cases[] = {
        {"instance.txt." + dead + ".tmp", false, false, true},
        {"window.txt." + own + ".tmp", false, false, true},
        {"server_url.txt." + dead + ".tmp", true, false, false},  // a folder: not ours to delete
        {"server_url.txt.tmp", false, false, false},
        {"." + dead + ".tmp", false, false, false},
        {"window.txt.12a.tmp", false, false, false},
        {"window.txt." + dead + ".tmpx", false, false, false},
        {"tavi.log", false, false, false},
#ifndef _WIN32
        // Process 1 always exists: a fresh file of a live writer stays, an old one is stale.
        {"window.txt.1.tmp", false, false, false},
        {"instance.txt.1.tmp", false, true, true},
#endif
    };
    for (const auto& c : cases) {
        const std::string path = state_file_path(c.name);
        if (c.directory) {
            ASSERT_TRUE(platform::create_folders(path));
        } else {
            ASSERT_TRUE(platform::write_file(path, "x"));
        }
        if (c.old) {
            const auto five_minutes_ago = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
            std::filesystem::last_write_time(path, five_minutes_ago);
        }
    }
    remove_stale_state_temporaries();
    for (const auto& c : cases) {
        EXPECT_EQ(platform::file_kind(state_file_path(c.name)) == platform::FileKind::Missing, c.removed) << c.name;
    }
}

}  // namespace
}  // namespace tavi
