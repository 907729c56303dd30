// How often the update's download progress is reported.

#include "updater/download_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavi {
namespace {

using State = TaskProgress::State;
using std::chrono::milliseconds;

TEST(UpdateDownloadProgress, ReportsReceivedBytesAtMostOncePerIntervalAndTheEndsAtOnce) {
    std::vector<TaskProgress> reported;
    const auto start = std::chrono::steady_clock::time_point{} + milliseconds(1000);
    {
        UpdateDownloadProgress progress([&](const TaskProgress& p) { reported.push_back(p); }, {100, std::nullopt});
        progress.received(0, 10, start);
        progress.received(0, 20, start + milliseconds(50));  // within the interval: kept for the next report
        progress.received(0, 30, start + milliseconds(100));
        progress.finished(0, 120);  // larger than the installed file: its own size counts from now on
        progress.received(1, 5, start + milliseconds(120));
    }
    const std::vector<TaskProgress> expected = {
        {State::Normal, 0, 100}, {State::Normal, 10, 100}, {State::Normal, 30, 100}, {State::Normal, 120, 120}, {}};
    EXPECT_EQ(reported, expected);
}

}  // namespace
}  // namespace tavi
