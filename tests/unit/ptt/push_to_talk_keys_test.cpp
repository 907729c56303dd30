/*
 * Checks the reader behind push-to-talk, which takes its key state either from the desktop's
 * shortcuts portal or from a raw key reader. On Wayland the first is_key_down asks the portal to
 * bind the key, and later calls act on the answer: once bound, the portal's edges are played back
 * one per wait; if it is unavailable or refuses, the raw reader takes over. An X11 session uses
 * the raw reader from the start. The chosen path is logged once it is known, and stand_down ends
 * it, so the next call begins anew.
 */
#include "ptt/push_to_talk_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/scripted_key_reader.h"
#include "ptt/key_names.h"

namespace tavi {
namespace {

constexpr uint8_t VK_V = 0x56;
constexpr uint8_t VK_B = 0x42;
constexpr auto PERIOD = std::chrono::milliseconds(1);

TEST(DesktopSession, WaylandWhenEitherTheDisplayOrTheSessionTypeSaysSo) {
    struct Case {
        std::optional<std::string> wayland_display;
        std::optional<std::string> session_type;
        DesktopSession expected;
    };
    // An empty display name does not count as Wayland, and the session type is compared with its
    // case, so "Wayland" gives X11.
    const Case cases[] = {
        {"wayland-0", std::nullopt, DesktopSession::Wayland},
        {std::nullopt, "wayland", DesktopSession::Wayland},
        {"", "x11", DesktopSession::X11},
        {std::nullopt, "x11", DesktopSession::X11},
        {std::nullopt, "Wayland", DesktopSession::X11},
        {std::nullopt, std::nullopt, DesktopSession::X11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktop_session_of(c.wayland_display, c.session_type), c.expected)
            << c.wayland_display.value_or("(unset)") << " " << c.session_type.value_or("(unset)");
    }
}

TEST(ShortcutTrigger, PageKeyNamesBecomeKeysymNames) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"KeyV", "v"},
        {"KeyA", "a"},
        {"Digit0", "0"},
        {"Numpad7", "KP_7"},
        {"F8", "F8"},
        {"F24", "F24"},
        {"Space", "space"},
        {"ShiftLeft", "Shift_L"},
        {"ControlRight", "Control_R"},
        {"AltRight", "Alt_R"},
        {"PageUp", "Prior"},
        {"Backquote", "grave"},
        {"NumpadAdd", "KP_Add"},
        {"Quote", "apostrophe"},
        {"Mouse3", std::nullopt},
        {"Mouse4", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        const std::optional<uint8_t> vk = ptt_key_to_virtual_key(name);
        // The code is dereferenced below, so a name without one has to stop the test here. The
        // mouse buttons do have a code; it is the trigger name they lack.
        ASSERT_TRUE(vk) << name;
        EXPECT_EQ(shortcut_trigger_of(*vk), expected) << name;
    }
}

// A portal whose answers the test gives; it records what the reader asked of it.
class FakePortal final : public ShortcutsPortal {
public:
    std::vector<ShortcutRequest> binds;
    int closes = 0;
    // bind() moves this to Pending and close() to Closed. The desktop's answer comes only when a
    // test sets another value.
    ShortcutBinding state = ShortcutBinding::Closed;
    std::vector<bool> edges;
    int waits = 0;

    void bind(const ShortcutRequest& shortcut) override {
        binds.push_back(shortcut);
        state = ShortcutBinding::Pending;
    }
    void close() override {
        ++closes;
        state = ShortcutBinding::Closed;
    }
    ShortcutBinding binding() const override { return state; }
    // Hands over all edges at once and keeps none, so the reader has to queue what it does not use
    // yet.
    std::vector<bool> take_edges() override { return std::exchange(edges, {}); }
    // Returns at once and only counts, which shows a test whether the reader would have waited for
    // the desktop.
    void wait() override { ++waits; }
    void interrupt() override {}
};

class PushToTalkKeysTest : public ::testing::Test {
protected:
    std::unique_ptr<KeyReader> open(DesktopSession session,
                                    platform::UiLanguage language = platform::UiLanguage::English) {
        auto fake = std::make_unique<FakePortal>();
        // The reader owns the fake from here on; this pointer is good only while the returned
        // reader lives.
        portal = fake.get();
        return open_push_to_talk_keys(PushToTalkKeysSetup{
            .session = session,
            .portal = std::move(fake),
            .open_raw =
                [this] {
                    auto reader = std::make_unique<ScriptedKeyReader>();
                    // Set only when the reader really opens the raw path, so a null pointer shows
                    // that it did not.
                    raw = reader.get();
                    return reader;
                },
            .language = language,
            .log = [this](std::string_view line) { logged.emplace_back(line); },
        });
    }

    FakePortal* portal = nullptr;
    ScriptedKeyReader* raw = nullptr;
    std::vector<std::string> logged;
};

TEST_F(PushToTalkKeysTest, WaylandBindsTheKeyAndReportsEveryEdgeEvenWhenOneWaitTakesInBoth) {
    auto keys = open(DesktopSession::Wayland);
    EXPECT_FALSE(keys->is_key_down(VK_V));
    ASSERT_EQ(portal->binds.size(), 1u);
    EXPECT_EQ(portal->binds[0].id, "push-to-talk");
    EXPECT_EQ(portal->binds[0].description, "Push to talk");
    EXPECT_EQ(portal->binds[0].preferred_trigger, "v");
    EXPECT_TRUE(logged.empty()) << "the path is not known while the desktop has not answered";

    portal->state = ShortcutBinding::Bound;
    // The first call reports the press, the next wait moves on to the release and the one after to
    // the second press. Only the third wait finds the queue empty and turns to the portal.
    portal->edges = {true, false, true};  // a short press and a new one, all taken in by one wait
    EXPECT_TRUE(keys->is_key_down(VK_V));
    keys->wait_for_input(PERIOD);
    EXPECT_FALSE(keys->is_key_down(VK_V));
    keys->wait_for_input(PERIOD);
    EXPECT_TRUE(keys->is_key_down(VK_V));
    EXPECT_EQ(portal->waits, 0) << "edges still queued must not wait for the desktop";
    keys->wait_for_input(PERIOD);
    EXPECT_TRUE(keys->is_key_down(VK_V)) << "held until the desktop says released";
    EXPECT_EQ(portal->waits, 1);
    EXPECT_EQ(raw, nullptr) << "the portal path opens no X connection";
    EXPECT_EQ(logged, (std::vector<std::string>{LOG_PTT_PORTAL}));
}

TEST_F(PushToTalkKeysTest, AKeyChangeRebindsInANewSessionAndSwitchingOffClosesIt) {
    auto keys = open(DesktopSession::Wayland);
    keys->is_key_down(VK_V);
    portal->state = ShortcutBinding::Bound;
    keys->is_key_down(VK_V);
    keys->is_key_down(VK_V);
    EXPECT_EQ(portal->binds.size(), 1u) << "a session binds once per key";

    keys->is_key_down(VK_B);
    ASSERT_EQ(portal->binds.size(), 2u);
    EXPECT_EQ(portal->binds[1].preferred_trigger, "b");
    // The second bind put the fake back to Pending, so the desktop has to answer again for the new
    // key.
    portal->state = ShortcutBinding::Bound;
    keys->is_key_down(VK_B);
    EXPECT_EQ(logged, (std::vector<std::string>{LOG_PTT_PORTAL})) << "the same path is not logged twice";

    // Counted from here, because the key change may have closed a session already.
    const int closes = portal->closes;
    keys->stand_down();
    EXPECT_EQ(portal->closes, closes + 1);
    keys->is_key_down(VK_B);  // switched on again: a new session, and the path logged again
    portal->state = ShortcutBinding::Bound;
    keys->is_key_down(VK_B);
    EXPECT_EQ(portal->binds.size(), 3u);
    EXPECT_EQ(logged, (std::vector<std::string>{LOG_PTT_PORTAL, LOG_PTT_PORTAL}));
}

TEST_F(PushToTalkKeysTest, WithoutThePortalOrWhenRefusedTheRawReaderServesAndTheLogSaysWhy) {
    const std::pair<ShortcutBinding, const char*> cases[] = {
        {ShortcutBinding::Unavailable, LOG_PTT_NO_PORTAL},
        {ShortcutBinding::Refused, LOG_PTT_REFUSED},
    };
    for (const auto& [answer, line] : cases) {
        // Both cases share one fixture, so the line of the first must go before the second is
        // compared.
        logged.clear();
        auto keys = open(DesktopSession::Wayland);
        keys->is_key_down(VK_V);
        portal->state = answer;
        EXPECT_FALSE(keys->is_key_down(VK_V));
        ASSERT_NE(raw, nullptr);
        raw->press(VK_V);
        EXPECT_TRUE(keys->is_key_down(VK_V));
        raw->release(VK_V);
        EXPECT_FALSE(keys->is_key_down(VK_V));
        // The portal is given up before the raw reader serves. How often it is closed on the way
        // is left open.
        EXPECT_GE(portal->closes, 1);
        EXPECT_EQ(logged, (std::vector<std::string>{line}));
    }
}

TEST_F(PushToTalkKeysTest, AnX11SessionNeverAsksThePortal) {
    auto keys = open(DesktopSession::X11);
    // This first call also makes sure that the raw reader has been opened, so that raw can be used
    // below.
    ASSERT_FALSE(keys->is_key_down(VK_V));
    raw->press(VK_V);
    EXPECT_TRUE(keys->is_key_down(VK_V));
    keys->stand_down();
    keys->is_key_down(VK_V);
    EXPECT_TRUE(portal->binds.empty());
    // The second line comes from the call after stand_down, which chooses the path afresh.
    EXPECT_EQ(logged, (std::vector<std::string>{LOG_PTT_X11_SESSION, LOG_PTT_X11_SESSION}));
}

TEST_F(PushToTalkKeysTest, TheDescriptionIsInTheInterfaceLanguage) {
    auto keys = open(DesktopSession::Wayland, platform::UiLanguage::Russian);
    keys->is_key_down(VK_V);
    ASSERT_EQ(portal->binds.size(), 1u);
    // Shows that the two languages differ; without it the next check would also pass if both gave
    // the same text.
    EXPECT_NE(portal->binds[0].description, push_to_talk_shortcut_description(platform::UiLanguage::English));
    EXPECT_EQ(portal->binds[0].description, push_to_talk_shortcut_description(platform::UiLanguage::Russian));
}

}  // namespace
}  // namespace tavi
