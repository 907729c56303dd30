/*
 * Checks that delivering a link posts its codes to the page and also keeps them in the update
 * state.
 */
#include "shell/deep_link.h"

#include <gtest/gtest.h>

#include "bridge/page_events.h"
#include "fakes/recording_proxy.h"

namespace tavi {
namespace {

TEST(DeepLink, ACodeIsSentAndKeptAndNoCodeChangesNothing) {
    RecordingProxy proxy;
    UpdateState state;
    deliver_deep_link(proxy, state, std::string("first"), std::nullopt);
    deliver_deep_link(proxy, state, std::nullopt, std::string("a\"b"));
    deliver_deep_link(proxy, state, std::nullopt, std::nullopt);

    EXPECT_EQ(proxy.scripts(),
              (std::vector<std::string>{page_event_script(R"({"type":"deep_link","invite":"first","add":""})"),
                                        page_event_script(R"({"type":"deep_link","invite":"","add":"a\"b"})")}));
    // The call without codes came last and left the second delivery in place. The stored quote is
    // plain; only the script has it escaped.
    ASSERT_TRUE(state.pending_deep_link);
    EXPECT_FALSE(state.pending_deep_link->invite);
    EXPECT_EQ(state.pending_deep_link->add, "a\"b");
}

}  // namespace
}  // namespace tavi
