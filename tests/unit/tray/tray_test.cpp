/*
 * Checks the tray's menu, its event handlers and the building of the icon without a real desktop.
 * A recording proxy collects the events that the handlers post, and a fake kit keeps the icon's
 * spec and the two installed handlers so that a test can call them itself. The menu is compared as
 * flat text lines, which pins ids, labels, order and separators in one comparison.
 */
#include "tray/tray.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fakes/fake_desktop_kits.h"
#include "fakes/recording_proxy.h"
#include "tray/tray_menu.h"

namespace tavi {
namespace {

// The menu as "id=label" lines, "-" for a separator.
std::vector<std::string> describe(const std::vector<TrayMenuEntry>& menu) {
    std::vector<std::string> lines;
    for (const auto& entry : menu) {
        // An entry that does not hold an item is taken for a separator.
        if (const auto* item = std::get_if<TrayMenuItem>(&entry)) {
            lines.push_back(item->id + "=" + item->label);
        } else {
            lines.push_back("-");
        }
    }
    return lines;
}

const std::vector<std::string> ENGLISH_MENU = {
    "tavi.tray.open=Open Tavi",           "-", "tavi.tray.mute=Mute / Unmute",
    "tavi.tray.deafen=Deafen / Undeafen", "-", "tavi.tray.quit=Quit Tavi"};
const std::vector<std::string> RUSSIAN_MENU = {"tavi.tray.open=Открыть Tavi", "-", "tavi.tray.mute=Микрофон",
                                               "tavi.tray.deafen=Звук",       "-", "tavi.tray.quit=Выйти из Tavi"};

// The ids are the same in both lists and only the labels change, because the handlers match on
// ids.
TEST(TrayMenu, LabelledInTheInterfaceLanguage) {
    EXPECT_EQ(describe(tray_menu(platform::UiLanguage::Russian)), RUSSIAN_MENU);
    EXPECT_EQ(describe(tray_menu(platform::UiLanguage::English)), ENGLISH_MENU);
}

TEST(TrayHandlers, EachMenuItemAndLeftClickPostsItsEvent) {
    RecordingProxy proxy;
    // The last three ids post nothing: one is unknown, one is empty, and one differs only in
    // letter case, so matching is exact.
    for (const char* id : {"tavi.tray.open", "tavi.tray.mute", "tavi.tray.deafen", "tavi.tray.quit", "tavi.tray.other",
                           "", "TAVI.TRAY.QUIT"}) {
        on_tray_menu_event(proxy, id);
    }
    for (TrayIconEvent event :
         {TrayIconEvent::Other, TrayIconEvent::LeftClickReleased, TrayIconEvent::LeftDoubleClick}) {
        on_tray_icon_event(proxy, event);
    }
    const auto events = proxy.events();
    // Four known ids plus two kinds of left click give 6; TrayIconEvent::Other adds none.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_TRUE(std::holds_alternative<ShowWindow>(events[0]));
    EXPECT_FALSE(std::get<ShowWindow>(events[0]).link);
    EXPECT_TRUE(std::holds_alternative<ToggleMute>(events[1]));
    EXPECT_TRUE(std::holds_alternative<ToggleDeafen>(events[2]));
    EXPECT_TRUE(std::holds_alternative<Quit>(events[3]));
    for (size_t i : {4u, 5u}) {
        ASSERT_TRUE(std::holds_alternative<ShowWindow>(events[i]));
        EXPECT_FALSE(std::get<ShowWindow>(events[i]).link);
    }
}

TEST(TrayHandlers, InstalledHandlersPostThroughTheirOwnProxyCopy) {
    FakeTrayKit kit;
    auto proxy = std::make_shared<RecordingProxy>();
    install_tray_handlers(kit, proxy);
    // Both handlers must be set before the test calls them below.
    ASSERT_TRUE(kit.on_menu && kit.on_icon);
    kit.on_menu("tavi.tray.mute");
    kit.on_icon(TrayIconEvent::LeftDoubleClick);
    ASSERT_EQ(proxy->events().size(), 2u);
    EXPECT_TRUE(std::holds_alternative<ToggleMute>(proxy->events()[0]));
    EXPECT_TRUE(std::holds_alternative<ShowWindow>(proxy->events()[1]));
}

TEST(CreateTray, BuildsTheIconWithTooltipMenuAndTheDrawnPicture) {
    FakeTrayKit kit;
    auto icon = create_tray(kit, platform::UiLanguage::Russian);
    ASSERT_TRUE(icon);
    ASSERT_TRUE(kit.spec);
    EXPECT_EQ(kit.spec->tooltip, "Tavi");
    EXPECT_EQ(describe(kit.spec->menu), RUSSIAN_MENU);

    const std::vector<uint8_t> pixels = kit.spec->picture(32).rgba;
    // Rows of 32 pixels, four bytes each in RGBA order: at(16, 1) starts at byte (1 * 32 + 16) * 4
    // = 192, and index 3 is the alpha.
    auto at = [&](int x, int y) { return &pixels[static_cast<size_t>(y * 32 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[3], 0) << "the corners are cut away";
    EXPECT_EQ(at(31, 31)[3], 0);
    EXPECT_EQ(at(16, 1)[3], 255) << "the square's edge is opaque";
    EXPECT_LT(at(16, 1)[2], 50) << "dark slate";
    const uint8_t* dot = at(16, 16);
    EXPECT_GT(dot[0], 200);
    EXPECT_GT(dot[2], 220);
    const uint8_t* ring = at(16 + 9, 16);
    EXPECT_GT(ring[2], 200) << "blue ring at radius 9";
    EXPECT_LT(ring[0], 100);
}

TEST(CreateTray, AKitThatCannotMakeTheIconLeavesTheClientWithoutATray) {
    FakeTrayKit kit;
    // The kit's error comes back as a null icon, so a caller has to cope with having no tray.
    kit.error = "no notification area";
    EXPECT_EQ(create_tray(kit, platform::UiLanguage::English), nullptr);
}

}  // namespace
}  // namespace tavi
