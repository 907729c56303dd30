/*
 * Checks which documents the bridge listens to as navigations commit, using a bare ViewTrust with
 * no window or web view. Each test raises the starting state by hand, passes commits to
 * trust_committed_navigation and then looks at what changed. One test asks is_trusted_sender about
 * a single message from a given address; the other reads the error-page flag. Who started a
 * navigation decides trust, but not whether the error page has ended.
 */
#include "shell/navigation_trust.h"

#include <gtest/gtest.h>

#include "server/server_address.h"
#include "shell/dispatcher.h"

namespace tavi {
namespace {

// Body, frame and source are fixed, so between two messages only the document's address can change
// the verdict.
PostedMessage top_level_from(std::string url) {
    return PostedMessage{.body = "server:pick",
                         .document_url = std::move(url),
                         .frame = FrameKind::TopLevel,
                         .source = DocumentSource::Navigation};
}

// A server that redirects the client's own navigation (http to https, or to another host it
// owns) used to leave the bridge dead: only the address the client asked for was trusted.
TEST(NavigationTrust, TheClientsNavigationIsTrustedWhereItCommitsAndAPagesNeverIs) {
    struct Case {
        const char* what;
        std::vector<CommittedNavigation> commits;  // after the client loaded http://chat.example/room
        std::string sender;
        bool heard;
    };
    const auto client = [](std::string url) { return CommittedNavigation{std::move(url), NavigationStarter::Client}; };
    const auto page = [](std::string url) { return CommittedNavigation{std::move(url), NavigationStarter::Page}; };
    const Case cases[] = {
        {"no redirect", {client("http://chat.example/room")}, "http://chat.example/room", true},
        {"redirected to https", {client("https://chat.example/room")}, "https://chat.example/room", true},
        {"redirected to another host", {client("https://www.chat.example/")}, "https://www.chat.example/x", true},
        {"the address asked for after a redirect away",
         {client("https://www.chat.example/")},
         "http://chat.example/room",
         false},
        {"a page's navigation to another site",
         {client("http://chat.example/room"), page("https://evil.example/")},
         "https://evil.example/",
         false},
        {"a page's navigation keeps the client's origin trusted",
         {client("http://chat.example/room"), page("https://evil.example/")},
         "http://chat.example/",
         true},
        {"a page's redirect chain", {page("https://evil.example/")}, "https://evil.example/", false},
        {"a client commit that is no web address", {client("about:blank")}, "http://chat.example/room", true},
        {"a client commit that is no web address trusts nothing new", {client("about:blank")}, "about:blank", false},
    };
    for (const auto& c : cases) {
        ViewTrust trust;
        // Stands for the address the client asked for. The trust is rebuilt for each row, so one
        // row's commits can't leak into the next, and rows that end in about:blank still have an
        // origin to keep.
        trust.trusted_origin = server_origin("http://chat.example/room");
        for (const CommittedNavigation& commit : c.commits) trust_committed_navigation(trust, commit);
        EXPECT_EQ(is_trusted_sender(trust, top_level_from(c.sender)), c.heard) << c.what;
    }
}

TEST(NavigationTrust, AWebDocumentThatCommitsEndsTheErrorPageAndTheErrorPageItselfDoesNot) {
    const struct {
        CommittedNavigation commit;
        bool still_showing;
    } cases[] = {
        {{"about:blank", NavigationStarter::Client}, true},
        {{"http://chat.example/room", NavigationStarter::Page}, false},  // its own retry got through
        {{"https://chat.example/", NavigationStarter::Client}, false},
    };
    for (const auto& c : cases) {
        ViewTrust trust;
        // Raised by hand, so that a false afterwards can only come from the commit.
        trust.showing_load_error = true;
        trust_committed_navigation(trust, c.commit);
        EXPECT_EQ(trust.showing_load_error, c.still_showing) << c.commit.url;
    }
}

}  // namespace
}  // namespace tavi
