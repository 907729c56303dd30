/*
 * Checks the two decisions made for requests coming from the page: which addresses may be opened
 * outside, and which permissions are granted. external_address returns the trimmed address or
 * nothing, and answer_permission_request combines the kind of permission with the clipboard
 * setting.
 */
#include "bridge/external_links.h"

#include <gtest/gtest.h>

#include "bridge/view_requests.h"

namespace tavi {
namespace {

TEST(ExternalAddress, AcceptsOnlyTrimmedHttpAndHttpsWithoutControlCharacters) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    // Control characters are refused only inside the address: a trailing line break is trimmed
    // away, an inner tab is not. The NUL row passes its length, 20 characters plus the NUL,
    // because a string built from the bare literal would stop before the NUL and be acceptable.
    const Case cases[] = {
        {"https://example.org/a?b=c#d", "https://example.org/a?b=c#d"},
        {"  https://example.org/x \n", "https://example.org/x"},
        {"\xC2\xA0\xE3\x80\x80http://example.org\xE2\x80\xA8", "http://example.org"},  // Unicode spaces
        {"http://", "http://"},
        {"https://example.org/a b", "https://example.org/a b"},  // an inner space is allowed
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"mailto:someone@example.org", std::nullopt},
        {"tavi://invite/abc", std::nullopt},
        {"Https://example.org", std::nullopt},
        {"HTTP://example.org", std::nullopt},
        {"http:/example.org", std::nullopt},
        {"ftp://example.org", std::nullopt},
        {"-https://example.org", std::nullopt},
        {"https://exa\tmple.org", std::nullopt},
        {"https://example.org/\r\nX: y", std::nullopt},
        {"https://example.org/\x7f", std::nullopt},
        {std::string("https://example.org/\0", 21), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(external_address(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(PermissionRequests, OnlyClipboardReadIsGrantedAndOnlyWhenConfigured) {
    EXPECT_EQ(answer_permission_request(PermissionKind::ClipboardRead, ClipboardRead::GrantAutomatically),
              PermissionAnswer::Grant);
    EXPECT_EQ(answer_permission_request(PermissionKind::ClipboardRead, ClipboardRead::LeftToEngine),
              PermissionAnswer::LeaveToEngine);
    // The setting covers clipboard reading alone, so another kind is left to the engine even with
    // automatic granting on.
    EXPECT_EQ(answer_permission_request(PermissionKind::Other, ClipboardRead::GrantAutomatically),
              PermissionAnswer::LeaveToEngine);
}

}  // namespace
}  // namespace tavi
