// Telling a top-level navigation that failed for want of a server from the failures that are no
// such thing, and finding the address it failed at.

#include <gtest/gtest.h>

#include "platform/windows/failed_navigation.h"

namespace tavi::platform {
namespace {

TEST(FailedNavigation, OnlyStatusesOfAnUnreachableServerAreReported) {
    for (const int32_t status : {1, 5, 6, 7, 9, 10, 12, 13, 15, 16}) {
        EXPECT_TRUE(unreachable_server_text(status)) << status;
    }
    // Unknown (an HTTP error status: the server's own page shows), cancelled or replaced, and
    // the server asking for credentials: the server answered.
    for (const int32_t status : {0, 14, 17, 18, 19, -1}) EXPECT_FALSE(unreachable_server_text(status)) << status;
    EXPECT_EQ(*unreachable_server_text(12), "cannot connect to the server");
}

TEST(FailedNavigation, TheAddressIsTheLastOneTheNavigationStartedAtAndOnlyAWebOnesCounts) {
    NavigationAddresses addresses;
    addresses.navigation_starting(1, L"http://chat.example/");
    addresses.navigation_starting(1, L"https://chat.example/");  // redirected, same id
    EXPECT_EQ(addresses.completed(1), L"https://chat.example/");
    EXPECT_FALSE(addresses.completed(1)) << "reported once";

    addresses.navigation_starting(2, L"http://old.example/");
    addresses.navigation_starting(3, L"http://new.example/");
    EXPECT_FALSE(addresses.completed(2)) << "replaced by a newer navigation";
    EXPECT_EQ(addresses.completed(3), L"http://new.example/");

    addresses.navigation_starting(4, L"data:text/html;charset=utf-8;base64,PHA+PC9wPg==");
    EXPECT_FALSE(addresses.completed(4)) << "the kit's own HTML document";
    addresses.navigation_starting(5, L"about:blank");
    EXPECT_FALSE(addresses.completed(5));
}

}  // namespace
}  // namespace tavi::platform
