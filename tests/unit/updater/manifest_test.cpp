#include "updater/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavi {
namespace {

const std::string D(64, 'a');  // a valid digest
const Settings SITES{"https://msk.tavi.example", "tavi.example", "192.0.2.10"};

std::vector<std::string> names_of(const Manifest& manifest) {
    std::vector<std::string> names;
    for (const auto& entry : manifest.entries) names.push_back(entry.name);
    return names;
}

struct LineCase {
    std::string line;
    std::vector<std::string> names;  // what the line yields
};

TEST(ManifestParse, KeepsOnlyWellFormedFileLines) {
    const std::vector<LineCase> cases = {
        {D + " tavi.exe", {"tavi.exe"}},
        {D + "\ttavi.exe", {"tavi.exe"}},
        {D + " *tavi.exe", {"tavi.exe"}},
        {D + " **tavi.exe", {"tavi.exe"}},
        {"  " + D + "   sub\\dir\\x.dll  ", {"sub/dir/x.dll"}},
        {D + " a b.txt", {"a b.txt"}},
        {std::string(D, 0, 63) + " x", {}},
        {D + "a x", {}},
        {std::string(63, 'a') + "g x", {}},
        {D, {}},
        {D + " ", {}},
        {D + " *", {}},
        {D + "\vx", {}},  // a vertical tab does not separate digest and name
        {D + " ../x", {}},
        {D + " a//b", {}},
        {D + " /abs", {}},
        {D + " \\abs", {}},
        {D + " C:/x", {}},
        {D + " a/./b", {}},
        {D + " sub/", {}},
        {D + " .", {}},
        {D + std::string(" a\0b", 4), {}},
        {"# " + D + " tavi.exe", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_of(parse_manifest(c.line)), c.names) << c.line;
    }
}

TEST(ManifestParse, ReadsLinesOfEveryEndingInOrderWithDuplicates) {
    const std::string upper(64, 'A');
    const Manifest manifest = parse_manifest(upper + " one\r\n\r\n" + D + " two\n" + D + " one\n" + D + " last");
    ASSERT_EQ(names_of(manifest), (std::vector<std::string>{"one", "two", "one", "last"}));
    EXPECT_EQ(manifest.entries[0].sha256, D);  // stored lower-cased
    EXPECT_EQ(manifest.entries[3].name, "last");
    EXPECT_EQ(names_of(parse_manifest("\xEF\xBB\xBF" + D + " first\n")), std::vector<std::string>{"first"});
}

TEST(ManifestParse, FindsTheVersionCommentNearTheTop) {
    struct Case {
        std::string body;
        std::optional<std::string> version;
    };
    const std::vector<Case> cases = {
        {"# Version: v0.6.0\n", "0.6.0"},
        {"#launcher_version:vv1.2\n", "1.2"},
        {"# APP_VERSION: 2.0", "2.0"},
        {"# version = 1\n", std::nullopt},
        {"# version:\n# app_version: 0.7.0\n", "0.7.0"},
        {"# version: v\n# version: 0.8\n", "0.8"},
        {"# version: V1.2\n", "V1.2"},
        {"# version: 1 : 2\n", "1 : 2"},
        {"   # version: 0.9   \n", "0.9"},
        {"# version: 0.6\n# version: 0.7\n", "0.6"},
        {D + " tavi.exe\n# version: 0.6\n", "0.6"},
        {"version: 0.6\n", std::nullopt},
        {std::string(23, '\n') + "# version: 0.6\n", "0.6"},
        {std::string(24, '\n') + "# version: 0.6\n", std::nullopt},
        // A byte-order mark opening the file is skipped; one anywhere else is text.
        {"\xEF\xBB\xBF# version: 0.6.0\n", "0.6.0"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF# version: 0.6.0\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_manifest(c.body).version, c.version) << c.body;
    }
}

TEST(ManifestEntries, SelectByExactNameIgnoringCase) {
    const Manifest manifest = parse_manifest(D + " bin/tavi.exe\n" + D + " *TAVI.EXE\n" + D + " tavi.exe\n" + D +
                                             " webview2loader.dll\n" + D + " WebView2Loader.dll\n");
    const auto binary = find_entry(manifest.entries, "tavi.exe");
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->name, "TAVI.EXE");
    EXPECT_EQ(entries_named(manifest.entries, "WebView2Loader.dll").size(), 2u);
    EXPECT_FALSE(find_entry(manifest.entries, "tavi"));
}

TEST(Version, ParsesTheLenientTripleAndRejectsTheRest) {
    const std::vector<std::pair<std::string, std::optional<Version>>> cases = {
        {"0.6", Version{0, 6, 0}},
        {"1", Version{1, 0, 0}},
        {"1.0.0-rc1", Version{1, 0, 0}},
        {"0.5.0.9", Version{0, 5, 0}},
        {"+1.2.3", Version{1, 2, 3}},
        {" vv2.3.4 ", Version{2, 3, 4}},
        {"4294967295.0.1", Version{4294967295u, 0, 1}},
        {"1..2", std::nullopt},
        {"1.", std::nullopt},
        {"1.x", std::nullopt},
        {"1.2.3+build", std::nullopt},
        {"4294967296", std::nullopt},
        {"++1", std::nullopt},
        {"-1.0", std::nullopt},
        {"V1.2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_version(text), expected) << text;
    }
}

TEST(Version, OnlyAParsableHigherVersionIsNewer) {
    for (const char* newer : {"0.5.1", "0.6", "0.10.0", "1"}) EXPECT_TRUE(is_newer_version(newer)) << newer;
    for (const char* older : {"0.5.0", "v0.5.0", "0.4.99", "0.5.0-rc9", "1.x", ""}) {
        EXPECT_FALSE(is_newer_version(older)) << older;
    }
    EXPECT_FALSE(is_newer_version(std::nullopt));
}

TEST(ManifestUrl, AcceptsHttpsAndLoopbackHttpWithAPortOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://x.example/dl/manifest.txt", true},
        {"HTTPS://X.EXAMPLE/m.txt", true},
        {"http://localhost:8080/m.txt", true},
        {"http://127.0.0.1:9/m.txt", true},
        {"http://localhost/dl/manifest.txt", false},
        {"http://127.0.0.1/m.txt", false},
        {"http://localhost.evil.example:80/m.txt", false},
        {"http://x.example/m.txt", false},
        {"ftp://x.example/m.txt", false},
        {"", false},
        // The host is what the transfer tool connects to, not what the text begins with.
        {"http://localhost:@other.example/m.txt", false},
        {"http://localhost:8080@other.example/m.txt", false},
        {"http://127.0.0.1:80@other.example:80/m.txt", false},
        {"http://localhost:8080\\@other.example/m.txt", false},
        {"http://user@localhost:8080/m.txt", false},
        {"http://localhost:/m.txt", false},
        {"http://localhost:+80/m.txt", false},
        {"http://localhost:0/m.txt", false},
        {"http://localhost:65536/m.txt", false},
        {"http://localhost:80x/m.txt", false},
        {"http://127.0.0.1.other.example:80/m.txt", false},
        {"http://localhost:8080", true},
        {"http://LOCALHOST:8080?x=1", true},
        {"http://127.0.0.1:65535#f", true},
    };
    for (const auto& [url, accepted] : cases) {
        const Status status = validate_manifest_url(url);
        EXPECT_EQ(status.has_value(), accepted) << url;
        if (!status) {
            EXPECT_EQ(status.error(), "manifest URL must use https://");
        }
    }
}

TEST(ManifestUrl, EffectiveUrlIsTheTrimmedOverrideOrThePrimarySite) {
    EXPECT_EQ(effective_manifest_url(SITES, std::nullopt), "https://msk.tavi.example/dl/manifest.txt");
    EXPECT_EQ(effective_manifest_url(SITES, " \t"), "https://msk.tavi.example/dl/manifest.txt");
    EXPECT_EQ(effective_manifest_url(SITES, " https://x/m.txt\n"), "https://x/m.txt");
}

TEST(ManifestUrl, FetchUrlAppendsTheTimeAsItsOwnQueryParameter) {
    EXPECT_EQ(manifest_fetch_url("https://x/m.txt", 17), "https://x/m.txt?t=17");
    EXPECT_EQ(manifest_fetch_url("https://x/m.txt?a=1", 0), "https://x/m.txt?a=1&t=0");
}

TEST(ManifestUrl, BaseUrlIsTheFolderBeforeTheQuery) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://msk.tavi.example/dl/manifest.txt", "https://msk.tavi.example/dl/"},
        {"https://tavi.example/tavi/manifest.txt", "https://tavi.example/tavi/"},
        {"https://h/rel/manifest.txt?x=1/y", "https://h/rel/"},
        {" https://h/a/b/m.txt ", "https://h/a/b/"},
        {"manifest.txt", "https://msk.tavi.example/dl/"},
        {"manifest.txt?x=/y", "https://msk.tavi.example/dl/"},
    };
    for (const auto& [url, base] : cases) EXPECT_EQ(manifest_base_url(SITES, url), base) << url;
}

TEST(ManifestUrl, EachBuiltInSiteIsTheOthersMirror) {
    const std::string primary = "https://msk.tavi.example/dl/manifest.txt";
    const std::string mirror = "https://tavi.example/tavi/manifest.txt";
    EXPECT_EQ(mirror_manifest_url(SITES, primary), mirror);
    EXPECT_EQ(mirror_manifest_url(SITES, "HTTPS://MSK.TAVI.EXAMPLE/DL/MANIFEST.TXT?t=5"), mirror);
    EXPECT_EQ(mirror_manifest_url(SITES, mirror + "?t=5"), primary);
    EXPECT_EQ(mirror_manifest_url(SITES, "https://other.example/dl/manifest.txt"), std::nullopt);
    EXPECT_EQ(mirror_manifest_url(SITES, "https://msk.tavi.example/dl/manifest.txt/x"), std::nullopt);
}

TEST(MirrorName, PrimaryWinsOverTheMirrorHostItEndsWith) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://msk.tavi.example/dl/manifest.txt", "moscow"},
        {"https://MSK.Tavi.Example/dl/manifest.txt", "moscow"},
        {"https://192.0.2.10/dl/manifest.txt", "moscow"},
        {"https://tavi.example/tavi/manifest.txt", "london"},
        {"https://cdn.tavi.example/m.txt", "london"},
        {"https://other.example/m.txt", "custom"},
        {"http://localhost:8080/m.txt", "custom"},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(mirror_name(SITES, url), name) << url;
}

TEST(MirrorName, PrimaryHostLeavesOutThePortAndUser) {
    const Settings loopback{"https://user@localhost:8443", "127.0.0.1:9443", "192.0.2.10"};
    EXPECT_EQ(mirror_name(loopback, "https://localhost:1/dl/manifest.txt"), "moscow");
    EXPECT_EQ(mirror_name(loopback, "https://127.0.0.1:9443/tavi/manifest.txt"), "london");
    const Settings unset{"https://msk.tavi.example", "", ""};
    EXPECT_EQ(mirror_name(unset, "https://other.example/m.txt"), "custom");
}

}  // namespace
}  // namespace tavi
