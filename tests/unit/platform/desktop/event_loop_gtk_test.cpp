// The GTK event loop's own cases, beside the loop contract that every backend keeps.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "loop_test_support.h"

namespace tavi {
namespace {

using loop_test::make_loop;

// The loop takes the quit signals over while it lives; once it is gone, each one ends the process
// as it would have before, instead of being caught with no loop left to hear it.
TEST(GtkEventLoop, AfterTheLoopIsGoneTheQuitSignalsEndTheProcessAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(
            {
                make_loop().reset();
                raise(signal_number);
                std::exit(0);
            },
            testing::KilledBySignal(signal_number), "")
            << strsignal(signal_number);
    }
}

}  // namespace
}  // namespace tavi
