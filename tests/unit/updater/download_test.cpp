#include "updater/download.h"

#include <gtest/gtest.h>

#include "updater_fixture.h"

namespace tavi {
namespace {

using std::chrono::milliseconds;
using Args = std::vector<std::string>;

// The wait grows by 350 ms per failed attempt: 1 * 350, 2 * 350, 3 * 350. Three attempts give
// three waits, so the last failure is followed by one as well.
const std::vector<milliseconds> THREE_WAITS = {milliseconds(350), milliseconds(700), milliseconds(1050)};

// The body keeps its leading space and final newline, but the byte 0xFF is not valid UTF-8 and is
// replaced by U+FFFD, which is EF BF BD in UTF-8.
TEST(FetchText, RunsTheToolWithTheManifestArgumentsAndKeepsTheBodyUntrimmed) {
    UpdaterWorld world;
    world.tool.on("https://h/m.txt", FakeTransferTool::serves(" body\xff\n"));
    const Result<std::string> body = fetch_text(world.env(), "https://h/m.txt?t=1");
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, " body\xEF\xBF\xBD\n");
    // The whole argument list is compared, so adding, dropping or reordering an option fails here.
    // The URL goes last with its query intact.
    EXPECT_EQ(world.tool.runs(), (std::vector<Args>{{"-fsSL", "--proto", "=https,http", "--proto-redir", "=https",
                                                     "--connect-timeout", "5", "--speed-limit", "4096", "--speed-time",
                                                     "12", "--max-time", "10", "https://h/m.txt?t=1"}}));
}

// Plain http is allowed after a redirect only when the starting URL is itself http on a loopback
// host, compared without regard to letter case. In the last case "localhost:" is the user part
// before "@" and the real host is other.example, so a check on the start of the URL would wrongly
// relax the rule.
TEST(FetchText, RedirectsStayOnHttpsUnlessTheSiteWasPlainLoopbackHttp) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://h/m.txt", "=https"},
        {"http://127.0.0.1:8080/m.txt", "=https,http"},
        {"HTTP://LOCALHOST:8080/m.txt", "=https,http"},
        {"http://localhost:@other.example/m.txt", "=https"},
    };
    for (const auto& [url, allowed] : cases) {
        // A new world per case keeps the recorded runs to this URL. No reply is scripted, so both
        // calls fail, and their results are dropped because only the arguments matter here.
        UpdaterWorld world;
        (void)fetch_text(world.env(), url);
        (void)download_file(world.env(), url, world.path("f"), "0");
        ASSERT_FALSE(world.tool.runs().empty());
        // Both kinds of transfer put the redirect option at index 3 and its value at index 4, so
        // one check covers the manifest and the file runs.
        for (const Args& run : world.tool.runs()) {
            EXPECT_EQ(run[3], "--proto-redir") << url;
            EXPECT_EQ(run[4], allowed) << url;
        }
    }
}

// The tool's error output is trimmed and used as the message. When nothing is left after trimming,
// as with " \n", the exit status is named instead.
TEST(FetchText, FailureTextComesFromTheToolOrNamesTheExitStatus) {
    struct Case {
        FakeTransferTool::Reply reply;
        std::string error;
    };
    const std::vector<Case> cases = {
        {FakeTransferTool::fails(22, "  curl: (22) The requested URL returned error: 404\r\n"),
         "curl: (22) The requested URL returned error: 404"},
        {FakeTransferTool::fails(22, " \n"), "HTTP fetch failed (exit Some(22))"},
        {FakeTransferTool::fails(7, ""), "HTTP fetch failed (exit Some(7))"},
        {FakeTransferTool::cannot_start("program not found"), "curl launch failed: program not found"},
    };
    for (const auto& c : cases) {
        UpdaterWorld world;
        world.tool.on("https://h/m.txt", c.reply);
        const Result<std::string> body = fetch_text(world.env(), "https://h/m.txt");
        ASSERT_FALSE(body);
        EXPECT_EQ(body.error(), c.error);
    }
}

// The digest is compared without regard to letter case, and the missing parent folders
// "out/deeper" are made before the tool runs.
TEST(DownloadFile, RunsTheToolWithTheDownloadArgumentsAndAcceptsAnUpperCaseDigest) {
    UpdaterWorld world;
    const std::string dest = world.path("out/deeper/file.bin");
    world.tool.on("https://h/file.bin", FakeTransferTool::serves("payload"));
    std::string expected = UpdaterWorld::digest_of("payload");
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const Status status = download_file(world.env(), "https://h/file.bin?v=1", dest, expected);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(UpdaterWorld::read(dest), "payload");
    EXPECT_EQ(world.tool.runs(),
              (std::vector<Args>{{"-fsSL", "--proto", "=https,http", "--proto-redir", "=https", "--connect-timeout",
                                  "10", "--speed-limit", "4096", "--speed-time", "20", "--max-time", "180", "-o", dest,
                                  "https://h/file.bin?v=1"}}));
    // A first attempt that succeeds waits for nothing.
    EXPECT_TRUE(world.sleeps().empty());
}

// A finished transfer with the wrong digest counts as a failed attempt and is retried. The message
// comes from the last attempt and shows the first 12 digits of both digests, and the rejected file
// is deleted.
TEST(DownloadFile, WrongBytesAreTriedThreeTimesAndNeverLeftAtTheDestination) {
    UpdaterWorld world;
    const std::string dest = world.path("file.bin");
    world.tool.on("https://h/file.bin", FakeTransferTool::serves("wrong bytes"));
    const std::string expected = UpdaterWorld::digest_of("right bytes");

    const Status status = download_file(world.env(), "https://h/file.bin", dest, expected);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "SHA-256 mismatch on attempt 3: got " +
                                  UpdaterWorld::digest_of("wrong bytes").substr(0, 12) + ", expected " +
                                  expected.substr(0, 12));
    EXPECT_EQ(world.tool.runs().size(), 3u);
    EXPECT_EQ(world.sleeps(), THREE_WAITS);
    EXPECT_FALSE(UpdaterWorld::exists(dest));
}

// Empty error output leaves the message ending in "attempt 3: " with no exit status added, unlike
// fetch_text. An expected digest shorter than 12 characters, such as "abc", is shown whole.
TEST(DownloadFile, EachKindOfFailedAttemptHasItsOwnWording) {
    struct Case {
        FakeTransferTool::Reply reply;
        std::string expected_digest;
        std::string error;
    };
    const std::vector<Case> cases = {
        {FakeTransferTool::cannot_start("program not found"), std::string(64, 'a'),
         "curl error attempt 3: program not found"},
        {FakeTransferTool::fails(22, "\ncurl: (22) The requested URL returned error: 404\n"), std::string(64, 'a'),
         "HTTP error attempt 3: curl: (22) The requested URL returned error: 404"},
        {FakeTransferTool::fails(28, ""), std::string(64, 'a'), "HTTP error attempt 3: "},
        {FakeTransferTool::serves("x"), "abc",
         "SHA-256 mismatch on attempt 3: got " + UpdaterWorld::digest_of("x").substr(0, 12) + ", expected abc"},
    };
    for (const auto& c : cases) {
        UpdaterWorld world;
        world.tool.on("https://h/f", c.reply);
        const Status status = download_file(world.env(), "https://h/f", world.path("f"), c.expected_digest);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), c.error);
        EXPECT_EQ(world.sleeps(), THREE_WAITS);
    }
}

// Going over a limit is final: a second attempt would meet the same oversized body, so the error
// names attempt 1 and the partial file is removed.
TEST(TransferLimits, AManifestOrFilePastItsLimitStopsAtOnceWithoutFurtherAttempts) {
    UpdaterWorld world;
    UpdaterEnv env = world.env();
    env.limits = TransferLimits{.manifest_bytes = 16, .file_bytes = 32};
    // Both bodies are one byte over their limits, 17 against 16 and 33 against 32.
    world.tool.on("https://h/m.txt", FakeTransferTool::serves(std::string(17, 'm')));
    world.tool.on("https://h/f", FakeTransferTool::serves(std::string(33, 'f')));
    const std::string dest = world.path("f");

    const Result<std::string> manifest = fetch_text(env, "https://h/m.txt?t=1");
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error(), "manifest larger than 16 bytes: transfer stopped");
    // The digest given is the right one for the 33 bytes, so the size alone causes the failure.
    const Status file = download_file(env, "https://h/f", dest, UpdaterWorld::digest_of(std::string(33, 'f')));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "file larger than 32 bytes on attempt 1: transfer stopped");
    EXPECT_FALSE(UpdaterWorld::exists(dest));

    // One run each, the file's limit watching the file the tool writes.
    const std::vector<platform::OutputLimit> limits = world.tool.limits();
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_EQ(limits[0].max_bytes, 16u);
    // The manifest is read from the tool's output, so its limit names no file.
    EXPECT_EQ(limits[0].file, std::nullopt);
    EXPECT_EQ(limits[1].max_bytes, 32u);
    EXPECT_EQ(limits[1].file, dest);

    // Exactly at the limit is within it, and the real world's limits are the generous ones.
    world.tool.on("https://h/m.txt", FakeTransferTool::serves(std::string(16, 'm')));
    EXPECT_TRUE(fetch_text(env, "https://h/m.txt"));
    EXPECT_EQ(system_updater_env(world.settings).limits.manifest_bytes, 256u * 1024);
    EXPECT_EQ(system_updater_env(world.settings).limits.file_bytes, 512u * 1024 * 1024);
}

TEST(DownloadFile, ATransferThatWritesNothingFailsTheHashCheck) {
    UpdaterWorld world;
    // An exit status of 0 without the output file: hashing it fails.
    const std::string dest = world.path("f");
    UpdaterEnv env = world.env();
    // This replaces the fake tool with one that reports success and writes nothing, so the failure
    // can only come from the hashing step.
    env.run_transfer_tool = [](const std::vector<std::string>&,
                               const platform::OutputLimit&) -> Result<platform::ProcessOutput> {
        return platform::ProcessOutput{0, "", ""};
    };
    const Status status = download_file(env, "https://h/f", dest, std::string(64, 'a'));
    ASSERT_FALSE(status);
    // The rest of the message comes from the system and differs between platforms, so only the
    // start is compared.
    EXPECT_TRUE(status.error().starts_with("hash verify failed on attempt 3: ")) << status.error();
}

// Without the early deletion, a failing tool would leave the old file at dest, where it could pass
// for a fresh download.
TEST(DownloadFile, AStaleFileIsGoneBeforeTheFirstAttempt) {
    UpdaterWorld world;
    const std::string dest = world.path("f");
    UpdaterWorld::write(dest, "stale from an earlier run");
    bool stale_seen = false;
    UpdaterEnv env = world.env();
    env.run_transfer_tool = [&](const std::vector<std::string>&,
                                const platform::OutputLimit&) -> Result<platform::ProcessOutput> {
        // The flag is only ever raised, so a sighting in one attempt is not lost in a later one.
        stale_seen = stale_seen || UpdaterWorld::exists(dest);
        return platform::ProcessOutput{22, "", "404"};
    };
    ASSERT_FALSE(download_file(env, "https://h/f", dest, std::string(64, 'a')));
    EXPECT_FALSE(stale_seen);
    EXPECT_FALSE(UpdaterWorld::exists(dest));
}

TEST(DownloadFile, AParentThatCannotBeMadeStopsBeforeAnyAttempt) {
    UpdaterWorld world;
    // A plain file where a folder is needed makes creating the parent fail.
    const std::string blocker = world.path("plain-file");
    UpdaterWorld::write(blocker, "not a folder");
    const std::string dest = platform::join_path(blocker, "f");
    const Status status = download_file(world.env(), "https://h/f", dest, std::string(64, 'a'));
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().starts_with("create dir " + blocker + ": ")) << status.error();
    EXPECT_TRUE(status.error().find("(os error ") != std::string::npos) << status.error();
    // Repeating the transfer cannot repair a missing folder, so the tool is not started at all.
    EXPECT_TRUE(world.tool.runs().empty());
}

// The URL is the base, the file name and "?v=" with the first 12 digits of the digest. The first
// site has no script and fails three times, then the other site succeeds at once, which gives four
// URLs in order.
TEST(DownloadEntry, NamesTheFileWithAShortDigestQueryAndFallsBackToTheOtherSite) {
    UpdaterWorld world;
    const std::string content = "new build";
    const ManifestEntry entry{UpdaterWorld::digest_of(content), "tavi.exe"};
    world.tool.on("https://tavi.example/tavi/tavi.exe", FakeTransferTool::serves(content));
    const std::string dest = world.path("tavi.exe.update");

    const Status status =
        download_entry(world.env(), "https://msk.tavi.example/dl/", world.primary_manifest, entry, dest);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(UpdaterWorld::read(dest), content);
    const std::string query = "?v=" + entry.sha256.substr(0, 12);
    EXPECT_EQ(world.tool.urls(),
              (std::vector<std::string>{
                  "https://msk.tavi.example/dl/tavi.exe" + query, "https://msk.tavi.example/dl/tavi.exe" + query,
                  "https://msk.tavi.example/dl/tavi.exe" + query, "https://tavi.example/tavi/tavi.exe" + query}));
}

// "mirror: " introduces the error of whichever site was tried second, here the primary one. The
// second site has no script, so its part of the message is the fake's 404.
TEST(DownloadEntry, BothSitesFailingJoinsTheirErrors) {
    UpdaterWorld world;
    const ManifestEntry entry{std::string(64, 'b'), "tavi.exe"};
    world.tool.on("https://tavi.example/tavi/tavi.exe", FakeTransferTool::fails(22, "mirror says no"));
    // The manifest came from the mirror: the mirror is tried first, the primary site second.
    const Status status =
        download_entry(world.env(), "https://tavi.example/tavi/", world.mirror_manifest, entry, world.path("x"));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(),
              "HTTP error attempt 3: mirror says no; mirror: HTTP error attempt 3: "
              "curl: (22) The requested URL returned error: 404");
    EXPECT_EQ(world.tool.urls().back(), "https://msk.tavi.example/dl/tavi.exe?v=bbbbbbbbbbbb");
}

// An address that belongs to neither known site gets its three attempts and nothing more. The
// slash and the spaces in the entry's name go into the URL unescaped.
TEST(DownloadEntry, ACustomSiteHasNoFallback) {
    UpdaterWorld world;
    const ManifestEntry entry{std::string(64, 'c'), "dir/name with space.exe"};
    const Status status = download_entry(world.env(), "https://custom.example/r/", "https://custom.example/r/m.txt",
                                         entry, world.path("x"));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "HTTP error attempt 3: curl: (22) The requested URL returned error: 404");
    EXPECT_EQ(world.tool.urls().size(), 3u);
    EXPECT_EQ(world.tool.urls().front(), "https://custom.example/r/dir/name with space.exe?v=cccccccccccc");
}

}  // namespace
}  // namespace tavi
