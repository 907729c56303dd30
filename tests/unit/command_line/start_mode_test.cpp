/*
 * Runs argument lists through parse_command_line and decide_start_mode and compares the pause and
 * the hand-over choice with a table. The rows fix two rules: a pause of 350 ms comes with the
 * clean-up option wherever it stands, and an option seen before the terminator turns the hand-over
 * off, even beside a link.
 */
#include "command_line/start_mode.h"

#include <gtest/gtest.h>

namespace tavi {
namespace {

TEST(StartMode, OnlyAPlainLaunchOffersItsLinkToARunningClient) {
    using std::chrono::milliseconds;
    struct Case {
        std::vector<std::string> args;
        milliseconds pause;
        HandOver hand_over;
    };
    const Case cases[] = {
        {{}, milliseconds{0}, HandOver::Try},
        {{"tavi://invite/x"}, milliseconds{0}, HandOver::Try},
        {{"--pick", "https://a.example"}, milliseconds{0}, HandOver::Skip},
        {{"--reset"}, milliseconds{0}, HandOver::Skip},
        {{"--post-update-cleanup"}, milliseconds{350}, HandOver::Skip},
        {{"https://a.example", "--post-update-cleanup", "--pick"}, milliseconds{350}, HandOver::Skip},
        // Behind the terminator the options are just text.
        {{"--", "--post-update-cleanup", "--pick"}, milliseconds{0}, HandOver::Try},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Rows leave out the program name, so it goes in at index 0, as in argv.
        args.insert(args.begin(), "tavi");
        const StartMode mode = decide_start_mode(parse_command_line(args));
        EXPECT_EQ(mode.pause, c.pause) << ::testing::PrintToString(c.args);
        EXPECT_EQ(mode.hand_over, c.hand_over) << ::testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace tavi
