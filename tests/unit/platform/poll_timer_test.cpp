/*
 * Checks the choice between the high-resolution timer and a plain sleep, first as a table over
 * both inputs, then on the running system with one real wait.
 */
#include "platform/windows/poll_timer.h"

#include <gtest/gtest.h>

namespace tavi::platform {
namespace {

TEST(PollTimer, TheHighResolutionTimerOnlyWhereTheSystemMadeOneAndNotUnderWine) {
    const struct {
        bool timer_made;
        bool under_wine;
        PollWait chosen;
    } cases[] = {
        {true, false, PollWait::HighResolutionTimer},
        {false, false, PollWait::Sleep},  // before Windows 10 1803: the flag is refused
        {true, true, PollWait::Sleep},    // Wine makes one, but its wait wakes the thread twice
        {false, true, PollWait::Sleep},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_poll_wait(c.timer_made, c.under_wine), c.chosen) << c.timer_made << c.under_wine;
    }
}

TEST(PollTimer, ThisSystemsTimerWaitsOnePeriod) {
    PollTimer timer;
    // Outside Wine this expects a system that does make the high-resolution timer.
    EXPECT_EQ(timer.wait_kind(), running_under_wine() ? PollWait::Sleep : PollWait::HighResolutionTimer);
    const auto start = std::chrono::steady_clock::now();
    timer.wait(std::chrono::milliseconds(16));
    const auto waited = std::chrono::steady_clock::now() - start;
    // One millisecond of slack below the period asked for; the wide upper bound keeps a busy
    // machine from failing the test.
    EXPECT_GE(waited, std::chrono::milliseconds(15));
    EXPECT_LT(waited, std::chrono::seconds(5)) << "the wait ends";
}

}  // namespace
}  // namespace tavi::platform
