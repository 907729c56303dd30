/*
 * Exercises the last stage of an update on real files in a temporary folder: swapping a staged
 * file in, applying a whole update and starting the new build. install_file moves the target to
 * ".old" and then the ".update" file onto the target, undoing the first move if the second fails.
 * apply_update builds on it and on the scripted downloads, fetching a changed loader before the
 * executable, so the tests check the files, backups and leftovers after a failure at each stage.
 * The relaunch test only reads the recorded start request.
 */
#include "updater/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/release_files.h"
#include "updater_fixture.h"

namespace tavi {
namespace {

// The backup of an earlier run is dropped first, so ".old" holds the build just replaced and
// backups do not pile up.
TEST(InstallFile, SwapsTheStagedFileInAndKeepsOneBackup) {
    UpdaterWorld world;
    const std::string target = world.path("tavi.exe");
    UpdaterWorld::write(target, "old");
    UpdaterWorld::write(target + ".old", "backup of an earlier run");
    UpdaterWorld::write(target + ".update", "new");

    const Status status = install_file(target, target + ".update");
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(UpdaterWorld::read(target), "new");
    EXPECT_EQ(UpdaterWorld::read(target + ".old"), "old");
    EXPECT_FALSE(UpdaterWorld::exists(target + ".update"));
}

// With nothing at the target there is nothing to back up, so no ".old" appears and the missing
// file is not an error.
TEST(InstallFile, AMissingTargetIsSimplyCreated) {
    UpdaterWorld world;
    const std::string target = world.path("WebView2Loader.dll");
    UpdaterWorld::write(target + ".update", "new");
    ASSERT_TRUE(install_file(target, target + ".update"));
    EXPECT_EQ(UpdaterWorld::read(target), "new");
    EXPECT_FALSE(UpdaterWorld::exists(target + ".old"));
}

// The first rename fails, so the swap stops before the staged file is touched, and a later try can
// start from the same state.
TEST(InstallFile, ABackupNameThatCannotBeTakenLeavesTargetAndStagedFileAlone) {
    UpdaterWorld world;
    const std::string target = world.path("tavi.exe");
    UpdaterWorld::write(target, "old");
    UpdaterWorld::write(target + ".update", "new");
    // A non-empty folder at the backup name survives the deletion and refuses the rename.
    ASSERT_TRUE(platform::create_folders(target + ".old"));
    UpdaterWorld::write(platform::join_path(target + ".old", "keep"), "x");

    const Status status = install_file(target, target + ".update");
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().starts_with("rename " + target + " to .old failed: ")) << status.error();
    // The message closes with the system's error code in brackets, whose number depends on the
    // platform.
    EXPECT_TRUE(status.error().ends_with(")")) << status.error();
    EXPECT_EQ(UpdaterWorld::read(target), "old");
    EXPECT_EQ(UpdaterWorld::read(target + ".update"), "new");
}

// By the time of the failure the target is already at ".old". Rolling back renames it again, which
// is why the backup name is free afterwards and not a second copy.
TEST(InstallFile, AFailedSecondRenameRestoresTheTarget) {
    UpdaterWorld world;
    const std::string target = world.path("tavi.exe");
    UpdaterWorld::write(target, "old");
    // The staged file is missing, so moving it onto the target fails after the backup was made.
    const Status status = install_file(target, target + ".update");
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().starts_with("install " + target + " failed (rolled back): ")) << status.error();
    EXPECT_TRUE(status.error().find("(os error ") != std::string::npos) << status.error();
    EXPECT_EQ(UpdaterWorld::read(target), "old");
    EXPECT_FALSE(UpdaterWorld::exists(target + ".old"));
}

// The world starts with an executable that holds "running build", and a test adds a loader beside
// it when it needs one.
class ApplyUpdate : public ::testing::Test {
protected:
    UpdaterWorld world;
    const std::string new_binary = "new build";
    const std::string new_loader = "new loader";
    const std::string base = "https://msk.tavi.example/dl/";

    // Returns an update that passes the checks, with no loaders. Tests then spoil or extend one
    // part of it, so a refusal can be traced to that part.
    UpdateInfo available() {
        UpdateInfo info;
        info.ok = true;
        info.update_available = true;
        info.remote_version = "0.6.0";
        info.manifest_url = world.primary_manifest;
        info.base_url = base;
        info.binary = ManifestEntry{UpdaterWorld::digest_of(new_binary), "tavi.exe"};
        return info;
    }
    std::string loader_path() const { return world.path("WebView2Loader.dll"); }
};

// Each refusal comes before any transfer, as the empty list of runs at the end shows.
TEST_F(ApplyUpdate, RefusesWhatIsNotAnAvailableUpdate) {
    UpdateInfo failed = available();
    failed.ok = false;
    UpdateInfo current = available();
    current.update_available = false;
    UpdateInfo no_binary = available();
    no_binary.binary.reset();
    EXPECT_EQ(apply_update(world.env(), failed).error(), "no update available");
    EXPECT_EQ(apply_update(world.env(), current).error(), "no update available");
    EXPECT_EQ(apply_update(world.env(), no_binary).error(), "manifest missing binary for this platform");
    // This stays set for later calls on the same world, so it comes after the other refusals.
    world.executable_error = "gone";
    EXPECT_EQ(apply_update(world.env(), available()).error(), "cannot locate current executable: gone");
    EXPECT_TRUE(world.tool.runs().empty());
}

// The loader goes first and the executable last. Both old files survive as ".old", and the staged
// name of the executable is gone.
TEST_F(ApplyUpdate, ReplacesAChangedLoaderThenTheExecutable) {
    UpdaterWorld::write(loader_path(), "old loader");
    world.tool.on(base + "WebView2Loader.dll", FakeTransferTool::serves(new_loader));
    world.tool.on(base + "tavi.exe", FakeTransferTool::serves(new_binary));
    UpdateInfo info = available();
    // The digest differs from that of the "old loader" on disk, and this is what makes the loader
    // count as changed.
    info.loaders = {ManifestEntry{UpdaterWorld::digest_of(new_loader), "WebView2Loader.dll"}};

    const Result<std::string> installed = apply_update(world.env(), info);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, world.executable);
    EXPECT_EQ(UpdaterWorld::read(loader_path()), new_loader);
    EXPECT_EQ(UpdaterWorld::read(loader_path() + ".old"), "old loader");
    EXPECT_EQ(UpdaterWorld::read(world.executable), new_binary);
    EXPECT_EQ(UpdaterWorld::read(world.executable + ".old"), "running build");
    EXPECT_FALSE(UpdaterWorld::exists(world.executable + ".update"));
    const std::vector<std::string> urls = world.tool.urls();
    // Both downloads succeed at the first attempt, so there is one URL per file and their order
    // shows which was fetched first.
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_TRUE(urls[0].starts_with(base + "WebView2Loader.dll?v=")) << urls[0];
    EXPECT_TRUE(urls[1].starts_with(base + "tavi.exe?v=")) << urls[1];
}

// The bar goes from nothing over the installed files' sizes (the manifest has none) to the
// downloaded files' true sizes, and is hidden at the end, done or failed.
TEST_F(ApplyUpdate, ReportsTheDownloadsProgressAndHidesItAtTheEnd) {
    for (const bool download_fails : {false, true}) {
        SCOPED_TRACE(download_fails ? "the executable's download fails" : "both downloaded");
        // This hides the fixture's world so that both passes start from untouched files.
        // available() still reads the fixture's world, so the manifest address is set again below
        // from this one.
        UpdaterWorld world;
        UpdaterWorld::write(world.path("WebView2Loader.dll"), "old loader");
        world.tool.on(base + "WebView2Loader.dll", FakeTransferTool::serves(new_loader));
        world.tool.on(base + "tavi.exe",
                      download_fails ? FakeTransferTool::fails(22, "404") : FakeTransferTool::serves(new_binary));
        // The other site has to fail too, or the fallback would rescue the executable's download.
        world.tool.on("https://tavi.example/tavi/tavi.exe", FakeTransferTool::fails(22, "404"));
        UpdateInfo info = available();
        info.manifest_url = world.primary_manifest;
        info.loaders = {ManifestEntry{UpdaterWorld::digest_of(new_loader), "WebView2Loader.dll"}};
        std::vector<TaskProgress> reported;
        UpdaterEnv env = world.env();
        env.report_progress = [&reported](const TaskProgress& progress) { reported.push_back(progress); };

        EXPECT_EQ(static_cast<bool>(apply_update(env, info)), !download_fails);
        using State = TaskProgress::State;
        // 10 bytes of "old loader" and 13 of "running build" make a first total of 23.
        const uint64_t installed = std::string("old loader").size() + std::string("running build").size();
        // The number of reports in between is left open, but the check on the last but one below
        // needs enough of them to index.
        ASSERT_GE(reported.size(), 3u);
        EXPECT_EQ(reported.front(), (TaskProgress{State::Normal, 0, installed}));
        // The new loader is also 10 bytes long, so the total is still 23 when it is done: 10 of
        // 23.
        const TaskProgress loader_done{State::Normal, new_loader.size(), installed};
        EXPECT_NE(std::ranges::find(reported, loader_done), reported.end());
        EXPECT_EQ(reported.back(), TaskProgress{});
        if (!download_fails) {
            // Once both true sizes are known the total is 10 + 9 = 19, and the bar ends full at 19
            // of 19.
            const uint64_t both = new_loader.size() + new_binary.size();
            EXPECT_EQ(reported[reported.size() - 2], (TaskProgress{State::Normal, both, both}));
        }
        // A default TaskProgress hides the bar. Exactly one means that it does not flicker off
        // between the two files.
        EXPECT_EQ(std::ranges::count(reported, TaskProgress{}), 1);
    }
}

// The installed loader already has the manifest's digest, so it is skipped: one URL in total and
// no backup made for it.
TEST_F(ApplyUpdate, ACurrentLoaderIsNeitherDownloadedNorSwapped) {
    UpdaterWorld::write(loader_path(), new_loader);
    world.tool.on(base + "tavi.exe", FakeTransferTool::serves(new_binary));
    UpdateInfo info = available();
    info.loaders = {ManifestEntry{UpdaterWorld::digest_of(new_loader), "WebView2Loader.dll"}};

    ASSERT_TRUE(apply_update(world.env(), info));
    EXPECT_EQ(world.tool.urls().size(), 1u);
    EXPECT_FALSE(UpdaterWorld::exists(loader_path() + ".old"));
    EXPECT_EQ(UpdaterWorld::read(world.executable), new_binary);
}

// Both sites serve bytes with the wrong digest, so the update stops at the loader.
TEST_F(ApplyUpdate, AFailedLoaderDownloadLeavesTheExecutableUntouched) {
    world.tool.on(base + "WebView2Loader.dll", FakeTransferTool::serves("corrupted"));
    world.tool.on("https://tavi.example/tavi/WebView2Loader.dll", FakeTransferTool::serves("corrupted"));
    world.tool.on(base + "tavi.exe", FakeTransferTool::serves(new_binary));
    UpdateInfo info = available();
    info.loaders = {ManifestEntry{UpdaterWorld::digest_of(new_loader), "WebView2Loader.dll"}};

    const Result<std::string> installed = apply_update(world.env(), info);
    ASSERT_FALSE(installed);
    const std::string mismatch = "SHA-256 mismatch on attempt 3: got " +
                                 UpdaterWorld::digest_of("corrupted").substr(0, 12) + ", expected " +
                                 UpdaterWorld::digest_of(new_loader).substr(0, 12);
    // Both sites sent the same bytes, so the same text stands on both sides of the join.
    EXPECT_EQ(installed.error(), mismatch + "; mirror: " + mismatch);
    EXPECT_EQ(UpdaterWorld::read(world.executable), "running build");
    EXPECT_FALSE(UpdaterWorld::exists(loader_path() + ".update"));
    // Three attempts at each of two sites make 6, which leaves no request for the executable
    // although its reply is scripted.
    EXPECT_EQ(world.tool.urls().size(), 6u);
}

TEST_F(ApplyUpdate, AFailedExecutableStepLeavesTheOldPairInPlace) {
    // The executable's download fails, or its swap does (a non-empty folder holds the backup's
    // name): either way a loader bound to its build stays the old one beside the old executable,
    // with nothing left over. A stable loader swapped in before stays new.
    for (const bool download_fails : {true, false}) {
        SCOPED_TRACE(download_fails ? "download fails" : "swap fails");
        UpdaterWorld world;
        const std::string loader = world.path("WebView2Loader.dll");
        UpdaterWorld::write(loader, "old loader");
        world.tool.on(base + "WebView2Loader.dll", FakeTransferTool::serves(new_loader));
        world.tool.on(base + "tavi.exe",
                      download_fails ? FakeTransferTool::fails(22, "404") : FakeTransferTool::serves(new_binary));
        world.tool.on("https://tavi.example/tavi/tavi.exe", FakeTransferTool::fails(22, "404"));
        // The folder is not empty, so it can be neither deleted nor replaced by a rename, and the
        // executable's first move fails.
        if (!download_fails) {
            ASSERT_TRUE(platform::create_folders(world.executable + ".old"));
            UpdaterWorld::write(platform::join_path(world.executable + ".old", "keep"), "x");
        }
        UpdateInfo info = available();
        info.manifest_url = world.primary_manifest;
        info.loaders = {ManifestEntry{UpdaterWorld::digest_of(new_loader), "WebView2Loader.dll"}};

        const Result<std::string> installed = apply_update(world.env(), info);
        ASSERT_FALSE(installed);
        const std::string expected_start =
            download_fails ? "HTTP error attempt 3: 404" : "rename " + world.executable + " to .old failed: ";
        EXPECT_TRUE(installed.error().starts_with(expected_start)) << installed.error();
        // A failed download stops before any swap, so the loader stays old on every platform.
        // After a failed swap it stays old only where it is bound to its build; elsewhere it was
        // already replaced and is kept.
        const bool stays_old = download_fails || platform::loader_bound_to_build();
        EXPECT_EQ(UpdaterWorld::read(loader), stays_old ? "old loader" : new_loader);
        EXPECT_EQ(UpdaterWorld::read(world.executable), "running build");
        // A backup exists exactly when the new loader was kept.
        EXPECT_EQ(UpdaterWorld::exists(loader + ".old"), !stays_old);
        EXPECT_FALSE(UpdaterWorld::exists(loader + ".update"));
        // No file under this temporary name may outlive a failed update either.
        EXPECT_FALSE(UpdaterWorld::exists(world.executable + ".installing"));
    }
}

// The manifest may spell the loader's name in another letter case. The file is then fetched under
// the manifest's spelling but installed under the platform's own name.
TEST_F(ApplyUpdate, ALoaderEntryInOtherLetterCaseReplacesTheRealFile) {
    const auto name = platform::loader_entry_name();
    // Platforms without a loader file have no name to compare with, so the test is skipped there.
    if (!name) GTEST_SKIP() << "no loader file on this platform";
    std::string shouted(*name);
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string real = world.path(*name);
    UpdaterWorld::write(real, "old loader");
    world.tool.on(base + shouted, FakeTransferTool::serves(new_loader));
    world.tool.on(base + "tavi.exe", FakeTransferTool::serves(new_binary));
    UpdateInfo info = available();
    info.loaders = {ManifestEntry{UpdaterWorld::digest_of(new_loader), shouted}};

    const Result<std::string> installed = apply_update(world.env(), info);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(UpdaterWorld::read(real), new_loader);
    // The names are listed rather than probed, because on a file system that ignores letter case a
    // probe for the upper-case name would find the real file.
    const auto names = platform::folder_entries(world.temp.root());
    ASSERT_TRUE(names);
    EXPECT_EQ(std::ranges::count(*names, shouted), 0) << "a second file under the manifest's spelling";
    // The request keeps the manifest's spelling, since a server may tell letter cases apart.
    EXPECT_TRUE(world.tool.urls()[0].starts_with(base + shouted + "?v=")) << world.tool.urls()[0];
}

// A file named "package-managed" beside the executable marks the copy. The replies are scripted
// for a full update, so the marker alone is what stops it, before any download or rename.
TEST_F(ApplyUpdate, APackageManagedCopyIsRefusedBeforeAnythingIsFetchedOrMoved) {
    UpdaterWorld::write(world.path("package-managed"), "installed by the package manager\n");
    UpdaterWorld::write(loader_path(), "old loader");
    world.tool.on(base + "WebView2Loader.dll", FakeTransferTool::serves(new_loader));
    world.tool.on(base + "tavi.exe", FakeTransferTool::serves(new_binary));
    UpdateInfo info = available();
    info.loaders = {ManifestEntry{UpdaterWorld::digest_of(new_loader), "WebView2Loader.dll"}};

    const Result<std::string> installed = apply_update(world.env(), info);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(),
              "this copy of Tavi was installed by the system's package manager and its folder is not the updater's "
              "to write: update Tavi through the package manager");
    EXPECT_TRUE(world.tool.runs().empty());
    EXPECT_EQ(UpdaterWorld::read(world.executable), "running build");
    EXPECT_EQ(UpdaterWorld::read(loader_path()), "old loader");
    EXPECT_FALSE(UpdaterWorld::exists(world.executable + ".old"));
}

// Only a file counts as the marker. A folder with that name is ignored and the update goes
// through.
TEST_F(ApplyUpdate, AFolderNamedLikeTheMarkerIsNoMarker) {
    ASSERT_TRUE(platform::create_folders(world.path("package-managed")));
    world.tool.on(base + "tavi.exe", FakeTransferTool::serves(new_binary));
    const Result<std::string> installed = apply_update(world.env(), available());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(UpdaterWorld::read(world.executable), new_binary);
}

// The new process gets the cleanup option as its single argument and starts in the executable's
// folder, which here is the world's root.
TEST(Relaunch, StartsTheExecutableWithTheCleanupOptionInItsFolder) {
    UpdaterWorld world;
    ASSERT_TRUE(relaunch(world.env(), world.executable));
    const auto starts = world.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, world.executable);
    EXPECT_EQ(starts[0].arguments, std::vector<std::string>{"--post-update-cleanup"});
    EXPECT_EQ(starts[0].folder, world.temp.root());

    // A start that fails is returned to the caller with the system's text after a fixed prefix.
    world.start_error = "No such file or directory (os error 2)";
    const Status failed = relaunch(world.env(), world.executable);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "relaunch failed: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tavi
