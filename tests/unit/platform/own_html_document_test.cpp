// Telling the kit's own HTML-string document from every other document of the WebView2 view.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/windows/own_html_document.h"

namespace tavi::platform {
namespace {

struct HtmlRequested {};
struct UrlRequested {};
// A navigation as it starts. A redirect arrives as a second start with the same id.
struct Starting {
    uint64_t id;
    std::wstring uri;
    bool redirected = false;
};
// The moment a navigation's document commits, matched to its start by the id alone, as no address
// comes with it.
struct Loading {
    uint64_t id;
    bool error_page = false;
};
using Step = std::variant<HtmlRequested, UrlRequested, Starting, Loading>;

struct Case {
    const char* name;
    std::vector<Step> steps;
    // The answer expected after the last step; answers in between are not checked.
    bool showing;
};

constexpr const wchar_t* DATA = L"data:text/html;charset=utf-8;base64,PHA+PC9wPg==";

// The cases turn on which navigation takes up the pending html request. With a request, then start
// 1 at an https address and start 2 at DATA, start 1 leaves the request pending and start 2 claims
// it: loading 1 gives false, loading 2 after it gives true. When two html loads overlap, the later
// one counts, so loading 1 no longer does.
const Case CASES[] = {
    {"the html document reported with a data address", {HtmlRequested{}, Starting{1, DATA}, Loading{1}}, true},
    {"the html document reported as about:blank", {HtmlRequested{}, Starting{1, L"about:blank"}, Loading{1}}, true},
    {"not before it commits", {HtmlRequested{}, Starting{1, DATA}}, false},
    {"the page's own about:blank afterwards",
     {HtmlRequested{}, Starting{1, DATA}, Loading{1}, Starting{2, L"about:blank"}, Loading{2}},
     false},
    {"about:blank that the page reaches with no html asked for", {Starting{1, L"about:blank"}, Loading{1}}, false},
    {"a page navigation starting between the request and the html's start",
     {HtmlRequested{}, Starting{1, L"https://chat.example/"}, Starting{2, DATA}, Loading{1}},
     false},
    {"the html's own document after such a navigation",
     {HtmlRequested{}, Starting{1, L"https://chat.example/"}, Starting{2, DATA}, Loading{1}, Loading{2}},
     true},
    {"a redirect keeps the navigation",
     {HtmlRequested{}, Starting{1, DATA}, Starting{1, L"about:blank", true}, Loading{1}},
     true},
    {"an error page in its place", {HtmlRequested{}, Starting{1, DATA}, Loading{1, true}}, false},
    {"an address asked for after the html", {HtmlRequested{}, UrlRequested{}, Starting{1, DATA}, Loading{1}}, false},
    {"the second of two overlapping html loads",
     {HtmlRequested{}, Starting{1, DATA}, HtmlRequested{}, Starting{2, DATA}, Loading{2}},
     true},
    {"the first of two overlapping html loads is not the current one",
     {HtmlRequested{}, Starting{1, DATA}, HtmlRequested{}, Starting{2, DATA}, Loading{1}},
     false},
    {"the html again after the page had left it",
     {HtmlRequested{}, Starting{1, DATA}, Loading{1}, Starting{2, L"https://x.example/"}, Loading{2}, HtmlRequested{},
      Starting{3, DATA}, Loading{3}},
     true},
};

class OwnHtmlDocumentCases : public testing::TestWithParam<Case> {};

TEST_P(OwnHtmlDocumentCases, TellsTheKitsOwnHtmlDocumentByItsNavigation) {
    // One document takes the steps of a case in order, because its answer depends on what came
    // before.
    OwnHtmlDocument document;
    for (const Step& step : GetParam().steps) {
        std::visit(
            [&document](const auto& s) {
                using S = std::decay_t<decltype(s)>;
                // The step arrives as a const reference, so the type is decayed before it is
                // compared. The branches must be if constexpr: a discarded one is not compiled,
                // and the two request types have no id to read.
                if constexpr (std::is_same_v<S, HtmlRequested>) document.html_requested();
                if constexpr (std::is_same_v<S, UrlRequested>) document.url_requested();
                if constexpr (std::is_same_v<S, Starting>) document.navigation_starting(s.id, s.uri, s.redirected);
                if constexpr (std::is_same_v<S, Loading>) document.content_loading(s.id, s.error_page);
            },
            step);
    }
    EXPECT_EQ(document.showing(), GetParam().showing) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Navigations, OwnHtmlDocumentCases, testing::ValuesIn(CASES));

TEST(OwnHtmlDocument, AResetForANewViewForgetsThePendingHtml) {
    OwnHtmlDocument document;
    document.html_requested();
    document.navigation_starting(1, DATA, false);
    document.content_loading(1, false);
    // Without the reset, the document committed by navigation 1 would still count as showing.
    document.reset();
    EXPECT_FALSE(document.showing());
    // Same id and same address as before the reset, but no html was asked for. A leftover request
    // or a remembered id 1 would make this navigation pass for the kit's own.
    document.navigation_starting(1, DATA, false);
    document.content_loading(1, false);
    EXPECT_FALSE(document.showing()) << "a new view's navigation ids start again";
}

}  // namespace
}  // namespace tavi::platform
