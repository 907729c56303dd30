// The taskbar and dock bar of several transfers at once, and of downloads beside the update.

#include "kits/task_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavi {
namespace {

using State = TaskProgress::State;

struct Case {
    const char* what;
    std::vector<TransferShare> running;
    TaskProgress expected;
};

TEST(TaskProgress, CombinesRunningTransfers) {
    // A total of 0 is treated like a missing one, and such a transfer adds neither its bytes nor a
    // size: {50, unknown} beside {25, 100} gives 25 of 100. Bytes are capped per transfer before
    // adding, so {900, 500} and {0, 500} give 500 of 1000, not 900.
    const Case cases[] = {
        {"none running hides the bar", {}, {}},
        {"sizes add up", {{100, 400}, {300, 600}}, {State::Normal, 400, 1000}},
        {"one of unknown size waits beside a known one", {{50, std::nullopt}, {25, 100}}, {State::Normal, 25, 100}},
        {"only unknown sizes", {{50, std::nullopt}, {10, 0}}, {.state = State::Indeterminate}},
        {"more than the size counts as complete", {{900, 500}, {0, 500}}, {State::Normal, 500, 1000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combined_transfers(c.running), c.expected) << c.what;
    }
    EXPECT_DOUBLE_EQ(combined_transfers(std::vector<TransferShare>{{100, 400}, {300, 600}}).fraction(), 0.4);
    // Without a known total there is nothing to divide by, and the fraction is 0.
    EXPECT_DOUBLE_EQ(combined_transfers(std::vector<TransferShare>{{5, std::nullopt}}).fraction(), 0.0);
}

TEST(TaskProgress, PartsOfTwoSourcesShowCombinedAndTellWhenTheBarChanges) {
    TaskProgressParts parts;
    // The result tells whether the combined bar changed; an empty part on a hidden bar changes
    // nothing.
    EXPECT_FALSE(parts.set(ProgressSource::Update, {}));
    EXPECT_TRUE(parts.set(ProgressSource::Update, {.state = State::Indeterminate}));
    EXPECT_TRUE(parts.set(ProgressSource::Downloads, {State::Normal, 1, 4}));
    // The update's unknown size gives way to the known one. Once it reports 3 of 4, the sums
    // become 1 + 3 of 4 + 4.
    EXPECT_EQ(parts.shown(), (TaskProgress{State::Normal, 1, 4}));
    EXPECT_TRUE(parts.set(ProgressSource::Update, {State::Normal, 3, 4}));
    EXPECT_EQ(parts.shown(), (TaskProgress{State::Normal, 4, 8}));
    EXPECT_FALSE(parts.set(ProgressSource::Update, {State::Normal, 3, 4}));
    EXPECT_TRUE(parts.set(ProgressSource::Downloads, {}));
    EXPECT_TRUE(parts.set(ProgressSource::Update, {}));
    EXPECT_EQ(parts.shown().state, State::Hidden);
}

}  // namespace
}  // namespace tavi
