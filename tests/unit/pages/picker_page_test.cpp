/*
 * Checks the server picker page as finished HTML text: build_picker_page fills the embedded
 * template from a prefill address, the settings and the installer kind, and the tests search the
 * result for exact fragments. Two local helpers scan for leftover placeholders and count
 * occurrences. Because the fragments include attribute order and quoting, a change to the
 * template's markup has to be made here too.
 */
#include "pages/picker_page.h"

#include <gtest/gtest.h>

#include "embedded_assets.h"

namespace tavi {
namespace {

const Settings settings{.default_server_url = "https://msk.example:8443", .mirror_host = "", .primary_address = ""};

// Names of the form __UPPER_CASE__ (the page's own script names are lower case).
bool has_placeholder(std::string_view page) {
    for (size_t at = page.find("__"); at != std::string_view::npos; at = page.find("__", at + 2)) {
        // The run takes in underscores, so it swallows the closing pair as well. For "__A__" at 0
        // it stops at 5, past 0 + 4, and the last two characters are "__". A bare "____" stops at
        // 4 and doesn't count.
        size_t end = at + 2;
        while (end < page.size() && ((page[end] >= 'A' && page[end] <= 'Z') || page[end] == '_')) ++end;
        if (end > at + 4 && page.substr(end - 2, 2) == "__") return true;
    }
    return false;
}

size_t count(std::string_view haystack, std::string_view needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// Text that is already escaped is escaped again, so callers must pass raw values. The apostrophe
// stays as it is, so an escaped value belongs in double-quoted attributes only.
TEST(HtmlEscape, EscapesAmpersandQuoteAndAngleBracketsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"https://a.example/?x=1&y=2", "https://a.example/?x=1&amp;y=2"},
        {"\"><script>", "&quot;&gt;&lt;script&gt;"},
        {"&amp;", "&amp;amp;"},
        {"it's \xD0\x9C", "it's \xD0\x9C"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(html_escape(input), expected) << input;
}

TEST(PickerPage, TemplateHoldsEachFilledPlaceholderOnce) {
    EXPECT_EQ(count(assets::picker_page_template, "__APP_VERSION__"), 1u);
    EXPECT_EQ(count(assets::picker_page_template, "__DEFAULT_URL__"), 1u);
}

TEST(PickerPage, FillsVersionPrefillAndDefaultServerLeavingNoPlaceholder) {
    const std::string page = build_picker_page("https://saved.example", settings);
    // The version is spelled out, so this line has to follow the client's version.
    EXPECT_NE(page.find("<span class=\"ver\">v0.5.0</span>"), std::string::npos);
    EXPECT_NE(page.find("placeholder=\"https://msk.example:8443\" value=\"https://saved.example\""), std::string::npos);
    EXPECT_NE(page.find("data-url=\"https://msk.example:8443\">Moscow (msk.example:8443)</button>"), std::string::npos);
    // Proves that has_placeholder finds something in the raw template; otherwise the next check
    // could pass for nothing.
    EXPECT_TRUE(has_placeholder(assets::picker_page_template));
    EXPECT_FALSE(has_placeholder(page)) << "a placeholder was left unreplaced";
}

TEST(PickerPage, TellsThePageWhoInstallsReleases) {
    // Leaving out the third argument means that the client installs releases itself.
    EXPECT_NE(build_picker_page("", settings).find("data-installer=\"client\""), std::string::npos);
    EXPECT_NE(
        build_picker_page("", settings, ReleaseInstaller::PackageManager).find("data-installer=\"package-manager\""),
        std::string::npos);
}

TEST(PickerPage, InsertedValuesAreEscapedAndNotExpandedAgain) {
    const Settings odd{
        .default_server_url = "https://a.example/?a=1&b=\"2\"", .mirror_host = "", .primary_address = ""};
    // The prefill carries a placeholder name of its own, which must come out as plain text:
    // inserted values are not searched for placeholders again.
    const std::string page = build_picker_page("x\"><img src=y onerror=alert(1)>&__APP_VERSION__", odd);
    EXPECT_NE(page.find("value=\"x&quot;&gt;&lt;img src=y onerror=alert(1)&gt;&amp;__APP_VERSION__\""),
              std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    // The button keeps the full escaped address in data-url, while its label shows just the host,
    // without scheme, path or query.
    EXPECT_NE(page.find("data-url=\"https://a.example/?a=1&amp;b=&quot;2&quot;\">Moscow (a.example)</button>"),
              std::string::npos);
}

}  // namespace
}  // namespace tavi
