#include "ptt/push_to_talk_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "bridge/page_events.h"
#include "fakes/recording_proxy.h"
#include "fakes/scripted_key_reader.h"

namespace tavi {
namespace {

constexpr uint8_t VK_V = 0x56;
constexpr uint8_t VK_B = 0x42;

const std::string PRESSED = page_event_script(page_event::ptt(true));
const std::string RELEASED = page_event_script(page_event::ptt(false));

// The monitor on its own thread with the real 16 ms period, stopped and joined at the end.
class MonitorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        finished_ = std::async(std::launch::async, [this] { run_push_to_talk_monitor(proxy, state, keys); });
    }
    void TearDown() override {
        stop_push_to_talk(state);
        // Hang guard: a monitor that does not end on stop fails here instead of blocking.
        ASSERT_EQ(finished_.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    bool ended() { return finished_.wait_for(std::chrono::seconds(20)) == std::future_status::ready; }

    RecordingProxy proxy;
    PushToTalkState state;
    ScriptedKeyReader keys;

private:
    std::future<void> finished_;
};

TEST_F(MonitorFixture, PressAndReleaseAreEachReportedOnce) {
    set_push_to_talk_key(state, true, "KeyV");
    ASSERT_TRUE(keys.wait_for_reads(3));
    keys.press(VK_V);
    ASSERT_TRUE(proxy.wait_for(1));
    ASSERT_TRUE(keys.wait_for_reads(3));  // held for several polls: still one event
    keys.release(VK_V);
    ASSERT_TRUE(proxy.wait_for(2));
    ASSERT_TRUE(keys.wait_for_reads(3));
    EXPECT_EQ(proxy.scripts(), (std::vector<std::string>{PRESSED, RELEASED}));
}

TEST_F(MonitorFixture, SwitchingOffWhileHeldReportsReleaseAndStopsReading) {
    keys.press(VK_V);
    set_push_to_talk_key(state, true, "KeyV");
    ASSERT_TRUE(proxy.wait_for(1));
    set_push_to_talk_key(state, false, "KeyV");
    // Counted after the switch, so a slow test thread cannot let extra polls in before it.
    const size_t reads_when_switched_off = keys.reads();
    ASSERT_TRUE(proxy.wait_for(2));
    // The release comes at the monitor's next pass, without waiting for the key: at most the
    // poll that was already under way read it.
    EXPECT_LE(keys.reads(), reads_when_switched_off + 1);

    // Off means asleep on the counter: no more reads however long the key stays down.
    const size_t reads = keys.reads();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(keys.reads(), reads);
    EXPECT_EQ(proxy.scripts(), (std::vector<std::string>{PRESSED, RELEASED}));
}

TEST_F(MonitorFixture, ChangingTheKeyWhileTheOldOneIsHeldReportsRelease) {
    keys.press(VK_V);
    set_push_to_talk_key(state, true, "KeyV");
    ASSERT_TRUE(proxy.wait_for(1));
    set_push_to_talk_key(state, true, "KeyB");
    ASSERT_TRUE(proxy.wait_for(2));
    keys.press(VK_B);
    ASSERT_TRUE(proxy.wait_for(3));
    EXPECT_EQ(proxy.scripts(), (std::vector<std::string>{PRESSED, RELEASED, PRESSED}));
}

TEST_F(MonitorFixture, AnUnmappedKeyNameNeverReadsAsPressed) {
    for (uint8_t vk = 1; vk < 255; ++vk) keys.press(vk);
    set_push_to_talk_key(state, true, "Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(proxy.events().empty());
    // The monitor was polling all along: a mapped name is reported at once.
    set_push_to_talk_key(state, true, "KeyV");
    ASSERT_TRUE(proxy.wait_for(1));
    EXPECT_EQ(proxy.scripts(), std::vector<std::string>{PRESSED});
}

TEST_F(MonitorFixture, StoppingWhileHeldReportsReleaseBeforeTheMonitorEnds) {
    keys.press(VK_V);
    set_push_to_talk_key(state, true, "KeyV");
    ASSERT_TRUE(proxy.wait_for(1));
    stop_push_to_talk(state);
    ASSERT_TRUE(ended());
    EXPECT_EQ(proxy.scripts(), (std::vector<std::string>{PRESSED, RELEASED}));
}

// The monitor over a reader that sleeps until an input event or an interrupt, as on Linux.
class EventDrivenMonitorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        finished_ = std::async(std::launch::async, [this] { run_push_to_talk_monitor(proxy, state, keys); });
    }
    void TearDown() override {
        stop_push_to_talk(state);
        ASSERT_EQ(finished_.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    bool ended() { return finished_.wait_for(std::chrono::seconds(20)) == std::future_status::ready; }

    RecordingProxy proxy;
    PushToTalkState state;
    ScriptedKeyReader keys{ScriptedKeyReader::Waiting::OnInput};

private:
    std::future<void> finished_;
};

TEST_F(EventDrivenMonitorFixture, WithoutInputTheKeyIsReadOnceAndThenNeverAgain) {
    set_push_to_talk_key(state, true, "KeyV");
    ASSERT_TRUE(keys.wait_for_waits(1));
    const size_t reads = keys.reads();
    EXPECT_EQ(reads, 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(keys.reads(), reads);

    // Each input event is one read and each edge one report.
    keys.press(VK_V);
    ASSERT_TRUE(proxy.wait_for(1));
    ASSERT_TRUE(keys.wait_for_waits(2));
    keys.press(VK_B);  // another key: read, nothing to report
    ASSERT_TRUE(keys.wait_for_waits(3));
    keys.release(VK_V);
    ASSERT_TRUE(proxy.wait_for(2));
    ASSERT_TRUE(keys.wait_for_waits(4));
    EXPECT_EQ(keys.reads(), reads + 3);
    EXPECT_EQ(proxy.scripts(), (std::vector<std::string>{PRESSED, RELEASED}));
}

TEST_F(EventDrivenMonitorFixture, SwitchingOffOrChangingTheKeyWhileHeldReportsReleaseWithoutAnyInput) {
    keys.press(VK_V);
    set_push_to_talk_key(state, true, "KeyV");
    ASSERT_TRUE(proxy.wait_for(1));
    ASSERT_TRUE(keys.wait_for_waits(1));
    set_push_to_talk_key(state, true, "KeyB");  // the change interrupts the wait for input
    ASSERT_TRUE(proxy.wait_for(2));
    set_push_to_talk_key(state, true, "KeyV");
    ASSERT_TRUE(proxy.wait_for(3));
    set_push_to_talk_key(state, false, "KeyV");
    ASSERT_TRUE(proxy.wait_for(4));
    const size_t reads = keys.reads();
    keys.release(VK_V);
    keys.press(VK_V);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(keys.reads(), reads);  // off: asleep on the counter, whatever the keys do
    EXPECT_EQ(proxy.scripts(), (std::vector<std::string>{PRESSED, RELEASED, PRESSED, RELEASED}));
}

// A reader holding a desktop's shortcut session must let it go when push-to-talk goes off, once,
// and not before it was asked for a key again.
TEST_F(EventDrivenMonitorFixture, SwitchingOffStandsTheReaderDownOncePerSwitchOn) {
    set_push_to_talk_key(state, false, "KeyV");
    set_push_to_talk_key(state, true, "KeyV");
    ASSERT_TRUE(keys.wait_for_waits(1));
    EXPECT_EQ(keys.stand_downs(), 0u);
    set_push_to_talk_key(state, false, "KeyV");
    ASSERT_TRUE(keys.wait_for_stand_downs(1));
    set_push_to_talk_key(state, false, "KeyB");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(keys.stand_downs(), 1u);
    set_push_to_talk_key(state, true, "KeyB");
    ASSERT_TRUE(keys.wait_for_waits(2));
    stop_push_to_talk(state);
    ASSERT_TRUE(ended());
    EXPECT_EQ(keys.stand_downs(), 2u);
}

TEST_F(EventDrivenMonitorFixture, StoppingWhileWaitingForInputEndsTheMonitorWithARelease) {
    keys.press(VK_V);
    set_push_to_talk_key(state, true, "KeyV");
    ASSERT_TRUE(proxy.wait_for(1));
    ASSERT_TRUE(keys.wait_for_waits(1));
    stop_push_to_talk(state);
    ASSERT_TRUE(ended());
    EXPECT_EQ(proxy.scripts(), (std::vector<std::string>{PRESSED, RELEASED}));
    EXPECT_EQ(state.reader, nullptr);  // nothing left to interrupt a reader that is gone
}

TEST(PushToTalkMonitor, TheKeyReaderIsOpenedOnlyWhenPushToTalkIsFirstSwitchedOn) {
    auto proxy = std::make_shared<RecordingProxy>();
    auto keys = std::make_shared<ScriptedKeyReader>(ScriptedKeyReader::Waiting::OnInput);
    auto opened = std::make_shared<std::atomic<int>>(0);
    PushToTalkGuard guard = start_push_to_talk_monitor(proxy, [keys, opened] {
        struct Shared : KeyReader {
            std::shared_ptr<ScriptedKeyReader> keys;
            bool is_key_down(uint8_t vk) override { return keys->is_key_down(vk); }
            void wait_for_input(std::chrono::milliseconds period) override { keys->wait_for_input(period); }
            void interrupt() override { keys->interrupt(); }
        };
        ++*opened;
        auto reader = std::make_unique<Shared>();
        reader->keys = keys;
        return reader;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(opened->load(), 0);  // off since the start: no display connection of its own yet

    set_push_to_talk_key(*guard.state(), true, "KeyV");
    ASSERT_TRUE(keys->wait_for_waits(1));
    set_push_to_talk_key(*guard.state(), false, "KeyV");
    set_push_to_talk_key(*guard.state(), true, "KeyV");
    ASSERT_TRUE(keys->wait_for_waits(2));
    keys->press(VK_V);
    ASSERT_TRUE(proxy->wait_for(1));
    EXPECT_EQ(opened->load(), 1);
}

TEST(PushToTalkState, EveryChangeAdvancesTheCounterAndStopSwitchesOff) {
    PushToTalkState state;
    set_push_to_talk_key(state, true, "KeyV");
    stop_push_to_talk(state);
    EXPECT_EQ(state.change_counter.load(), 2u);
    EXPECT_FALSE(state.enabled);
    EXPECT_TRUE(state.stop);
}

TEST(PushToTalkGuard, ReleasingTheGuardStopsTheMonitorThread) {
    auto proxy = std::make_shared<RecordingProxy>();
    auto keys = std::make_shared<ScriptedKeyReader>();
    keys->press(VK_V);
    PushToTalkStateRef state;
    {
        PushToTalkGuard guard = start_push_to_talk_monitor(proxy, [keys] {
            struct Shared : KeyReader {
                std::shared_ptr<ScriptedKeyReader> keys;
                bool is_key_down(uint8_t vk) override { return keys->is_key_down(vk); }
            };
            auto reader = std::make_unique<Shared>();
            reader->keys = keys;
            return reader;
        });
        state = guard.state();
        set_push_to_talk_key(*state, true, "KeyV");
        ASSERT_TRUE(proxy->wait_for(1));
    }
    // The release is the monitor's last word, sent as it ends.
    ASSERT_TRUE(proxy->wait_for(2));
    EXPECT_TRUE(state->stop);
    EXPECT_EQ(proxy->scripts(), (std::vector<std::string>{PRESSED, RELEASED}));
}

}  // namespace
}  // namespace tavi
