// Telling the WebView2 view's own Navigate, and the redirects that follow it, from the page's
// navigations.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/windows/client_navigation.h"

namespace tavi::platform {
namespace {

struct UrlRequested {
    std::wstring url;
};
struct Dropped {};  // NavigateToString, or a Navigate the runtime refused
// With the defaults, a step that gives only an id and an address is a fresh navigation flagged as
// user initiated, which is how the cases write the client's own. A step that repeats an earlier id
// with `redirected` true continues that navigation at a new address.
struct Starting {
    uint64_t id;
    std::wstring uri;
    bool redirected = false;
    bool user_initiated = true;
};
using Step = std::variant<UrlRequested, Dropped, Starting>;

struct Case {
    const char* name;
    std::vector<Step> steps;
    uint64_t committed;  // the navigation whose document commits
    // The expected answer for `committed` alone. Steps with two ids need two cases to check both,
    // as the pair about the page's script does with 1 and then 2.
    bool by_client;
};

const Case CASES[] = {
    {"the client's navigation",
     {UrlRequested{L"http://chat.example/room"}, Starting{1, L"http://chat.example/room"}},
     1,
     true},
    {"the runtime's own spelling of the address",
     {UrlRequested{L"HTTP://Chat.Example"}, Starting{1, L"http://chat.example/"}},
     1,
     true},
    {"redirected to https on another host",
     {UrlRequested{L"http://chat.example/start"}, Starting{1, L"http://chat.example/start"},
      Starting{1, L"https://www.chat.example/room", true}},
     1,
     true},
    {"a page's navigation without a request", {Starting{1, L"http://chat.example/room", false, false}}, 1, false},
    {"a link the person clicked after the client's navigation",
     {UrlRequested{L"http://chat.example/"}, Starting{1, L"http://chat.example/"},
      Starting{2, L"http://chat.example/other"}},
     2,
     false},
    {"a page's script navigating between the request and its start",
     {UrlRequested{L"http://chat.example/"}, Starting{1, L"http://chat.example/x", false, false},
      Starting{2, L"http://chat.example/"}},
     1,
     false},
    {"the client's navigation after such a script",
     {UrlRequested{L"http://chat.example/"}, Starting{1, L"http://chat.example/x", false, false},
      Starting{2, L"http://chat.example/"}},
     2,
     true},
    {"a navigation to another origin is not the one asked for",
     {UrlRequested{L"http://chat.example/"}, Starting{1, L"https://evil.example/"}},
     1,
     false},
    {"a redirect of a page's navigation",
     {UrlRequested{L"http://chat.example/"}, Starting{1, L"http://chat.example/"},
      Starting{2, L"https://evil.example/", false, false}, Starting{2, L"http://chat.example/", true}},
     2,
     false},
    {"html asked for after the address",
     {UrlRequested{L"http://chat.example/"}, Dropped{}, Starting{1, L"http://chat.example/"}},
     1,
     false},
    {"the second of two overlapping client navigations",
     {UrlRequested{L"http://a.example/"}, Starting{1, L"http://a.example/"}, UrlRequested{L"http://b.example/"},
      Starting{2, L"http://b.example/"}},
     2,
     true},
};

class ClientNavigationCases : public testing::TestWithParam<Case> {};

TEST_P(ClientNavigationCases, TellsTheClientsNavigationByItsId) {
    ClientNavigation navigation;
    for (const Step& step : GetParam().steps) {
        // The lambda is compiled once for each alternative, and `if constexpr` discards the calls
        // whose fields that alternative lacks. The decay is needed because `s` is a const
        // reference, which would equal none of the plain types. A new kind of step compiles
        // without a branch here and is then skipped silently, so add one with it.
        std::visit(
            [&navigation](const auto& s) {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, UrlRequested>) navigation.url_requested(s.url);
                if constexpr (std::is_same_v<S, Dropped>) navigation.request_dropped();
                if constexpr (std::is_same_v<S, Starting>) {
                    navigation.navigation_starting(s.id, s.uri, s.redirected, s.user_initiated);
                }
            },
            step);
    }
    EXPECT_EQ(navigation.started_by_client(GetParam().committed), GetParam().by_client) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Navigations, ClientNavigationCases, testing::ValuesIn(CASES));

// Without the reset, id 1 would still count as the client's, as the first case of the table
// expects.
TEST(ClientNavigation, ARebuiltViewForgetsTheOldViewsNavigation) {
    ClientNavigation navigation;
    navigation.url_requested(L"http://chat.example/");
    navigation.navigation_starting(1, L"http://chat.example/", false, true);
    navigation.reset();
    EXPECT_FALSE(navigation.started_by_client(1)) << "a new view's navigation ids start again";
}

TEST(AddressOrigin, IsSchemeHostAndPortInLowerCase) {
    // The port belongs to the origin, while the path, query and fragment are cut off.
    EXPECT_EQ(address_origin(L"HTTPS://Chat.Example:8443/Room?q#f"), L"https://chat.example:8443");
    // The host ends at the question mark even when no slash comes before it.
    EXPECT_EQ(address_origin(L"http://chat.example?x"), L"http://chat.example");
    // An address without a host keeps its scheme and body, and loses only the fragment.
    EXPECT_EQ(address_origin(L"about:blank#top"), L"about:blank");
}

}  // namespace
}  // namespace tavi::platform
