/*
 * Runs check_for_update in an UpdaterWorld and compares the UpdateInfo it returns with the
 * requests the fake transfer tool recorded. A test registers replies on world.tool by manifest
 * URL, passes world.env() to the check, then looks at the site used, the version read and whether
 * an update is offered. A URL without a registered reply answers as a 404, which is how a site
 * that is down is played. The outcome also depends on the executable in the world, because its
 * digest is weighed against the one in the manifest.
 */
#include "updater/update_check.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/release_files.h"
#include "updater_fixture.h"

namespace tavi {
namespace {

// The executable of a fresh world holds "running build", so this content has another digest and
// counts as a different binary.
const std::string NEW_BUILD = "new build";

// Builds a manifest in the style of sha256sum output: the version line as given, the binary's
// digest with the "*" marker before its name, and an unrelated entry. The last entry keeps the
// manifest from being a one-line list, so the binary has to be found by name.
std::string manifest_with(const std::string& version_line, const std::string& binary_content) {
    return version_line + "\n" + UpdaterWorld::digest_of(binary_content) + " *" +
           std::string(platform::binary_entry_name()) + "\n" + std::string(64, 'e') + " other.txt\n";
}

TEST(CheckForUpdate, ARejectedUrlStartsNoTransfer) {
    UpdaterWorld world;
    // Plain http is refused even with an explicit port or for localhost; there is no exception for
    // a local server.
    for (const char* url : {"ftp://x.example/m.txt", "http://x.example:80/m.txt", "http://localhost/m.txt"}) {
        const UpdateInfo info = check_for_update(world.env(), std::string(url));
        EXPECT_FALSE(info.ok);
        EXPECT_EQ(info.error, "manifest URL must use https://");
        EXPECT_EQ(info.manifest_url, url);
        EXPECT_EQ(info.mirror, "custom");
    }
    // The rejection comes before any transfer process is started, so a bad URL costs no request.
    EXPECT_TRUE(world.tool.runs().empty());
}

TEST(CheckForUpdate, ANewerDifferentBinaryIsAnUpdateFromThePrimarySite) {
    UpdaterWorld world;
    // The leading "v" is dropped on reading: "v0.6.0" is reported as "0.6.0" below. The reply is
    // registered under the bare URL and still serves the request that carries a "?t=" query.
    world.tool.on(world.primary_manifest, FakeTransferTool::serves(manifest_with("# version: v0.6.0", NEW_BUILD)));
    const UpdateInfo info = check_for_update(world.env(), std::nullopt);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.error, "");
    EXPECT_EQ(info.current_version, "0.5.0");
    EXPECT_EQ(info.remote_version, "0.6.0");
    EXPECT_EQ(info.manifest_url, world.primary_manifest);
    EXPECT_EQ(info.base_url, "https://msk.tavi.example/dl/");
    EXPECT_EQ(info.mirror, "moscow");
    EXPECT_TRUE(info.update_available);
    ASSERT_TRUE(info.binary);
    EXPECT_EQ(info.binary->sha256, UpdaterWorld::digest_of(NEW_BUILD));
    // The query is the fixed clock, UpdaterWorld::NOW. One URL in the list also shows that the
    // mirror is left alone once the primary site has answered.
    EXPECT_EQ(world.tool.urls(), std::vector<std::string>{world.primary_manifest + "?t=1700000000"});
}

TEST(CheckForUpdate, TheMirrorServesWhenThePrimarySiteIsDown) {
    UpdaterWorld world;
    // Only the mirror has a reply, so the primary request gets the 404 and the check moves on. The
    // result then describes the mirror throughout: its manifest URL, base URL and label.
    world.tool.on(world.mirror_manifest, FakeTransferTool::serves(manifest_with("# version: 0.6.0", NEW_BUILD)));
    const UpdateInfo info = check_for_update(world.env(), std::nullopt);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.manifest_url, world.mirror_manifest);
    EXPECT_EQ(info.base_url, "https://tavi.example/tavi/");
    EXPECT_EQ(info.mirror, "london");
    EXPECT_EQ(world.tool.urls(), (std::vector<std::string>{world.primary_manifest + "?t=1700000000",
                                                           world.mirror_manifest + "?t=1700000000"}));
}

TEST(CheckForUpdate, FailuresNameTheUrlTriedAndJoinBothSitesErrors) {
    UpdaterWorld world;
    // The two failures differ on purpose: the first has error text, which is passed on as it is;
    // the second has none, so a message is made from its exit code 7.
    world.tool.on(world.primary_manifest, FakeTransferTool::fails(6, "curl: (6) Could not resolve host"));
    world.tool.on(world.mirror_manifest, FakeTransferTool::fails(7, ""));
    const UpdateInfo both = check_for_update(world.env(), std::nullopt);
    EXPECT_FALSE(both.ok);
    EXPECT_EQ(both.error, "curl: (6) Could not resolve host; mirror: HTTP fetch failed (exit Some(7))");
    // When both sites fail, the result names the primary site, not the one tried last.
    EXPECT_EQ(both.manifest_url, world.primary_manifest);
    EXPECT_EQ(both.mirror, "moscow");
    EXPECT_EQ(both.remote_version, "");
    EXPECT_FALSE(both.binary);

    // A manifest URL with a query is still a built-in site; the mirror fetch gets a fresh "?t=".
    world.tool.on(world.mirror_manifest, FakeTransferTool::serves(manifest_with("# version: 0.6", NEW_BUILD)));
    // The primary site still fails with code 6 here, so this check succeeds only if the URL with
    // "?channel=beta" is recognised as built in and falls back to the mirror.
    const UpdateInfo from_mirror = check_for_update(world.env(), world.primary_manifest + "?channel=beta");
    EXPECT_TRUE(from_mirror.ok);
    EXPECT_EQ(world.tool.urls().back(), world.mirror_manifest + "?t=1700000000");

    // The blanks around the URL are trimmed. A custom URL has no mirror behind it, so the error
    // has a single part without "; mirror: ".
    const UpdateInfo custom = check_for_update(world.env(), std::string(" https://custom.example/r/m.txt "));
    EXPECT_FALSE(custom.ok);
    EXPECT_EQ(custom.error, "curl: (22) The requested URL returned error: 404");
    EXPECT_EQ(custom.manifest_url, "https://custom.example/r/m.txt");
    EXPECT_EQ(custom.base_url, "https://custom.example/r/");
    EXPECT_EQ(custom.mirror, "custom");
}

TEST(CheckForUpdate, WhatTheManifestSaysDecidesWhetherAnUpdateIsAvailable) {
    struct Case {
        std::string name;
        std::string body;
        bool ok;
        bool update_available;
        std::string remote_version;
    };
    const std::string binary = std::string(platform::binary_entry_name());
    // An update needs a valid manifest, a parsable version above 0.5.0, a line for this binary and
    // a digest unlike the running one; rows miss one of these until the last, which has all.
    // Without a valid entry even the version is not reported. "1.x" is reported as text but never
    // compared as newer, and "bin/" before the name makes it another file.
    const std::vector<Case> cases = {
        {"only comments", "# version: 0.6.0\n# nothing else\n", false, false, ""},
        {"no valid line", "# version: 0.6.0\nnot-a-digest tavi\n", false, false, ""},
        {"same version", manifest_with("# version: 0.5.0", NEW_BUILD), true, false, "0.5.0"},
        {"unparsable version", manifest_with("# version: 1.x", NEW_BUILD), true, false, "1.x"},
        {"no version", manifest_with("# built today", NEW_BUILD), true, false, ""},
        {"no binary line", "# version: 0.6.0\n" + std::string(64, 'a') + " bin/" + binary + "\n", true, false, "0.6.0"},
        {"newer but the running binary", manifest_with("# version: 0.6.0", "running build"), true, false, "0.6.0"},
        {"newer and different", manifest_with("# version: 0.6.0", NEW_BUILD), true, true, "0.6.0"},
    };
    for (const auto& c : cases) {
        UpdaterWorld world;
        world.tool.on(world.primary_manifest, FakeTransferTool::serves(c.body));
        const UpdateInfo info = check_for_update(world.env(), std::nullopt);
        EXPECT_EQ(info.ok, c.ok) << c.name;
        EXPECT_EQ(info.update_available, c.update_available) << c.name;
        EXPECT_EQ(info.remote_version, c.remote_version) << c.name;
        if (!c.ok) {
            EXPECT_EQ(info.error, "manifest.txt is empty or invalid") << c.name;
        }
    }
}

TEST(CheckForUpdate, AnExecutableThatCannotBeLocatedOrReadCannotVetoAnUpdate) {
    UpdaterWorld world;
    // The manifest lists the digest of the running executable, which would normally rule the
    // update out, as in the row "newer but the running binary" above.
    world.tool.on(world.primary_manifest, FakeTransferTool::serves(manifest_with("# version: 0.6.0", "running build")));
    world.executable_error = "no such process image";
    EXPECT_TRUE(check_for_update(world.env(), std::nullopt).update_available);

    // Clearing the error lets the check get a path again, so the second half reaches the reading
    // of a file that does not exist.
    world.executable_error.reset();
    world.executable = world.path("missing-executable");
    EXPECT_TRUE(check_for_update(world.env(), std::nullopt).update_available);
}

TEST(CheckForUpdate, CollectsTheLoaderEntriesOfThisPlatform) {
    const auto loader = platform::loader_entry_name();
    ASSERT_TRUE(loader) << "both platforms ship a loader file beside the executable";
    UpdaterWorld world;
    // Two lines name the loader, one as the platform spells it and one in lower case, with another
    // library between them. Both must be collected, in manifest order, so names match without
    // regard to case and repeated names are kept.
    const std::string body = manifest_with("# version: 0.6.0", NEW_BUILD) + std::string(64, '1') + " " +
                             std::string(*loader) + "\n" + std::string(64, '3') + " other.dll\n" +
                             std::string(64, '2') + " " + text::ascii_lower(*loader) + "\n";
    world.tool.on(world.primary_manifest, FakeTransferTool::serves(body));
    const UpdateInfo info = check_for_update(world.env(), std::nullopt);
    // The size is asserted first because the next lines index the list.
    ASSERT_EQ(info.loaders.size(), 2u);
    EXPECT_EQ(info.loaders[0].sha256, std::string(64, '1'));
    EXPECT_EQ(info.loaders[1].sha256, std::string(64, '2'));
}

}  // namespace
}  // namespace tavi
