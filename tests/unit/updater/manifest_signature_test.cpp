#include "updater/manifest_signature.h"

#include <gtest/gtest.h>

#include "bridge/page_events.h"
#include "fakes/recording_proxy.h"
#include "updater/check_thread.h"
#include "updater/install_thread.h"
#include "updater/update_check.h"
#include "updater_fixture.h"

namespace tavi {
namespace {

// A release key made with tools/make-signing-key, and signatures of MANIFEST by it and by another
// key (tools/make-release --signing-key). The manifest names the binary of both platforms.
constexpr char RELEASE_KEY[] =
    "BCSzd+uhGgtvelZ/JsZuHCOxNaK2XOtnmeJLthoULWQP5FD1wWVj/u0qT/oPH/oToxxNH6s/5AKmp4IDFyobvD0=";
const std::string NEW_BUILD = "new build";
const std::string MANIFEST = "# version: 0.6.0\n" + UpdaterWorld::digest_of(NEW_BUILD) + " *tavi\n" +
                             UpdaterWorld::digest_of(NEW_BUILD) + " *tavi.exe\n";
const std::string SIGNATURE =
    "XrAB1xzYrSePLTxGBBLk74VWni15P7ZoMKvrhTOukIhJhsunECA0NJa7aukJQjUNPVqOCVptmWREOYN59+13Fg==\n";
const std::string OTHER_KEYS_SIGNATURE =
    "c84YkTH2zT8Llqbjxf/AT4HQ2ZO+gDp1aw26ffzUWEcw0MllAPEm6bZYAJ79rf0qH91SD2tEo2IVBrEJoIOH0Q==\n";

const std::string MALFORMED = "the manifest's signature is malformed";
const std::string NO_MATCH = "the manifest's signature does not match the release key";

TEST(SignatureUrl, AppendsSigToThePathBeforeAnyQuery) {
    EXPECT_EQ(signature_url("https://h.example/dl/manifest.txt"), "https://h.example/dl/manifest.txt.sig");
    EXPECT_EQ(signature_url("https://h.example/r/m.txt?channel=beta"), "https://h.example/r/m.txt.sig?channel=beta");
    EXPECT_EQ(signature_url("http://127.0.0.1:8080/m.txt?a=1?b"), "http://127.0.0.1:8080/m.txt.sig?a=1?b");
}

TEST(ManifestSignature, OnlyTheReleaseKeysSignatureOfTheExactBytesPasses) {
    struct Case {
        const char* name;
        std::string manifest;
        std::string signature_file;
        std::string error;  // empty: passes
    };
    std::string one_byte_changed = MANIFEST;
    one_byte_changed[13] = '7';  // "0.6.0" becomes "0.7.0"
    const std::vector<Case> cases = {
        {"signed", MANIFEST, SIGNATURE, ""},
        {"CRLF line end", MANIFEST, SIGNATURE.substr(0, 88) + "\r\n", ""},
        {"no line end", MANIFEST, SIGNATURE.substr(0, 88), ""},
        {"one byte changed", one_byte_changed, SIGNATURE, NO_MATCH},
        {"a line appended", MANIFEST + "# more\n", SIGNATURE, NO_MATCH},
        {"another key", MANIFEST, OTHER_KEYS_SIGNATURE, NO_MATCH},
        {"truncated", MANIFEST, SIGNATURE.substr(0, 60), MALFORMED},
        {"truncated on a group", MANIFEST, SIGNATURE.substr(0, 84) + "\n", MALFORMED},
        {"empty", MANIFEST, "", MALFORMED},
        {"two signatures", MANIFEST, SIGNATURE + SIGNATURE, MALFORMED},
        {"not base64", MANIFEST, std::string(86, '*') + "==\n", MALFORMED},
        {"an HTML error page", MANIFEST, "<html><body>Not found</body></html>\n", MALFORMED},
    };
    for (const auto& c : cases) {
        const Status checked = check_manifest_signature(RELEASE_KEY, c.manifest, c.signature_file);
        EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.name;
    }
}

TEST(ManifestSignature, AMalformedBuiltInKeyChecksNothing) {
    for (const std::string& key : {std::string("BCSz"), std::string(RELEASE_KEY).substr(4), std::string("not a key")}) {
        const Status checked = check_manifest_signature(key, MANIFEST, SIGNATURE);
        ASSERT_FALSE(checked) << key;
        EXPECT_EQ(checked.error(), "the manifest's signature cannot be checked: the built-in release key is malformed");
    }
}

// The check as a whole with a release key built in: the signature comes from the site that served
// the manifest, and a refused one ends the check before anything else is fetched.
struct SignedWorld : UpdaterWorld {
    const std::string primary_signature = primary_manifest + ".sig";
    const std::string mirror_signature = mirror_manifest + ".sig";

    UpdateInfo check(const std::optional<std::string>& override_url = std::nullopt) {
        UpdaterEnv signed_env = env();
        signed_env.settings.release_public_key = RELEASE_KEY;
        return check_for_update(signed_env, override_url);
    }
};

constexpr char T[] = "?t=1700000000";

TEST(SignedCheck, ASignedManifestFromEitherSiteOffersTheUpdate) {
    SignedWorld primary_world;
    primary_world.tool.on(primary_world.primary_manifest, FakeTransferTool::serves(MANIFEST));
    primary_world.tool.on(primary_world.primary_signature, FakeTransferTool::serves(SIGNATURE));
    const UpdateInfo primary = primary_world.check();
    ASSERT_TRUE(primary.ok) << primary.error;
    EXPECT_TRUE(primary.update_available);
    EXPECT_EQ(primary.remote_version, "0.6.0");
    EXPECT_EQ(primary_world.tool.urls(),
              (std::vector<std::string>{primary_world.primary_manifest + T, primary_world.primary_signature + T}));
    EXPECT_EQ(primary_world.tool.runs().size(), 1u) << "manifest and signature in one run of the tool";

    SignedWorld world;
    world.tool.on(world.mirror_manifest, FakeTransferTool::serves(MANIFEST));
    world.tool.on(world.mirror_signature, FakeTransferTool::serves(SIGNATURE));
    world.tool.on(world.primary_signature, FakeTransferTool::serves(SIGNATURE));
    const UpdateInfo mirror = world.check();
    ASSERT_TRUE(mirror.ok) << mirror.error;
    EXPECT_EQ(mirror.manifest_url, world.mirror_manifest);
    EXPECT_EQ(world.tool.urls(), (std::vector<std::string>{world.primary_manifest + T, world.mirror_manifest + T,
                                                           world.mirror_signature + T}));
    EXPECT_EQ(world.tool.runs().size(), 2u) << "one run for each site";
}

TEST(SignedCheck, RefusedSignaturesFailTheCheckWithTheirOwnError) {
    struct Case {
        const char* name;
        std::optional<std::string> signature;  // nothing: the site answers 404
        std::string manifest;
        std::string error;
    };
    std::string one_byte_changed = MANIFEST;
    one_byte_changed[13] = '7';
    const std::vector<Case> cases = {
        {"missing", std::nullopt, MANIFEST,
         "the manifest's signature could not be fetched: curl: (22) The requested URL returned error: 404"},
        {"truncated", SIGNATURE.substr(0, 44), MANIFEST, MALFORMED},
        {"another key", OTHER_KEYS_SIGNATURE, MANIFEST, NO_MATCH},
        {"manifest changed", SIGNATURE, one_byte_changed, NO_MATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignedWorld world;
        world.tool.on(world.primary_manifest, FakeTransferTool::serves(c.manifest));
        if (c.signature) world.tool.on(world.primary_signature, FakeTransferTool::serves(*c.signature));
        // The mirror holds a good pair, but the primary site served the manifest: its signature
        // is the one that counts.
        world.tool.on(world.mirror_manifest, FakeTransferTool::serves(MANIFEST));
        world.tool.on(world.mirror_signature, FakeTransferTool::serves(SIGNATURE));
        const UpdateInfo info = world.check();
        EXPECT_FALSE(info.ok);
        EXPECT_EQ(info.error, c.error);
        EXPECT_FALSE(info.update_available);
        EXPECT_FALSE(info.binary);
        EXPECT_EQ(info.manifest_url, world.primary_manifest);
        EXPECT_EQ(world.tool.urls(),
                  (std::vector<std::string>{world.primary_manifest + T, world.primary_signature + T}));
    }
}

TEST(SignedCheck, TheSignatureOfAnOverriddenManifestKeepsItsQuery) {
    SignedWorld world;
    const std::string custom = "https://custom.example/r/m.txt";
    world.tool.on(custom, FakeTransferTool::serves(MANIFEST));
    world.tool.on(custom + ".sig", FakeTransferTool::serves(SIGNATURE));
    const UpdateInfo info = world.check(custom + "?channel=beta");
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(world.tool.urls(), (std::vector<std::string>{custom + "?channel=beta&t=1700000000",
                                                           custom + ".sig?channel=beta&t=1700000000"}));
}

// The page's check and installation refuse as other check failures are refused: logged, reported
// to the page, and with nothing downloaded.
TEST(SignedCheck, ThePagesCheckAndInstallationReportARefusedSignatureAndDownloadNothing) {
    SignedWorld world;
    world.tool.on(world.primary_manifest, FakeTransferTool::serves(MANIFEST));
    world.tool.on(world.primary_signature, FakeTransferTool::serves(OTHER_KEYS_SIGNATURE));
    UpdaterEnv env = world.env();
    env.settings.release_public_key = RELEASE_KEY;
    RecordingProxy proxy;
    UpdateState state;
    state.busy = true;
    run_update_check(env, proxy, state, std::nullopt, std::chrono::nanoseconds::zero(), Announce::Yes);
    EXPECT_EQ(proxy.scripts(), (std::vector<std::string>{page_event_script(page_event::checking()),
                                                         page_event_script(page_event::check_error(NO_MATCH))}));

    state.busy = true;
    RecordingProxy install_proxy;
    run_update_install(env, install_proxy, state, state.last_result, std::nullopt);
    EXPECT_EQ(install_proxy.scripts().back(), page_event_script(page_event::install_error(NO_MATCH)));
    EXPECT_TRUE(world.log().starts_with("update check failed: " + NO_MATCH + "\n")) << world.log();
    for (const auto& url : world.tool.urls()) EXPECT_NE(url.find("manifest.txt"), std::string::npos) << url;
}

}  // namespace
}  // namespace tavi
