/*
 * Follows a window placement through its whole life: captured from the live window, written to
 * window.txt, parsed at the next start and turned into the attributes of the new main window. The
 * parser drops unusable sizes, the visibility check decides whether a saved position may be used,
 * and main_window_attributes fits the size to a monitor. Most expected numbers sit exactly on a
 * limit or one step beyond it, so changing a limit in the code means working them out again.
 */
#include "placement/window_placement.h"

#include <gtest/gtest.h>

#include "fakes/fake_main_window.h"
#include "fakes/temp_data_folder.h"
#include "state/state_file.h"

namespace tavi {
namespace {

WindowPlacement placed(int32_t x, int32_t y, uint32_t w, uint32_t h, bool has_position, bool maximized) {
    return WindowPlacement{
        .x = x, .y = y, .width = w, .height = h, .has_position = has_position, .maximized = maximized};
}

// A width outside 400 to 16384, a height outside 300 to 16384, or a missing one of the two
// discards the whole placement, position and maximized flag included. A lone x or y is kept as a
// number but leaves has_position false. A number too large for its 32-bit field counts as a line
// that does not parse: x=2147483648 leaves x at 0 and unset.
TEST(WindowPlacementFile, ParsesLinesAndDisregardsBadOnes) {
    const WindowPlacement empty{};
    const std::pair<std::string, WindowPlacement> cases[] = {
        {"x=10\ny=-20\nw=1000\nh=700\nmaximized=1\n", placed(10, -20, 1000, 700, true, true)},
        {"x=10\r\ny=20\r\nw=1000\r\nh=700\r\nmaximized=true\r\n", placed(10, 20, 1000, 700, true, true)},
        {" w = 1000 \nh=+700\nx=-1920\ny=0", placed(-1920, 0, 1000, 700, true, false)},
        // Sizes: both borders of the accepted range, and just outside.
        {"w=400\nh=300", placed(0, 0, 400, 300, false, false)},
        {"w=16384\nh=16384", placed(0, 0, 16384, 16384, false, false)},
        {"x=1\ny=1\nw=399\nh=300\nmaximized=1", empty},
        {"x=1\ny=1\nw=400\nh=299\nmaximized=1", empty},
        {"w=16385\nh=700", empty},
        {"w=1000\nh=16385", empty},
        {"x=1\ny=1\nw=1000\nmaximized=1", empty},
        {"", empty},
        // A position needs both lines.
        {"x=5\nw=1000\nh=700", placed(5, 0, 1000, 700, false, false)},
        {"y=5\nw=1000\nh=700", placed(0, 5, 1000, 700, false, false)},
        // Values that do not parse leave the field as it was; the last line that parses wins.
        {"w=1000\nw=-5\nw=\nw=12a\nw=+\nh=700", placed(0, 0, 1000, 700, false, false)},
        {"w=500\nw=900\nh=700", placed(0, 0, 900, 700, false, false)},
        {"x=7\nx=12345678901\nx=-\ny=1\nw=1000\nh=700", placed(7, 1, 1000, 700, true, false)},
        {"x=-2147483648\ny=2147483647\nw=1000\nh=700", placed(INT32_MIN, INT32_MAX, 1000, 700, true, false)},
        {"x=2147483648\ny=0\nw=1000\nh=700", placed(0, 0, 1000, 700, false, false)},
        {"w=4294967296\nw=1000\nh=700", placed(0, 0, 1000, 700, false, false)},
        // Only "true" and "1" maximise; the last maximized line decides.
        {"w=1000\nh=700\nmaximized=TRUE", placed(0, 0, 1000, 700, false, false)},
        {"w=1000\nh=700\nmaximized=yes", placed(0, 0, 1000, 700, false, false)},
        {"w=1000\nh=700\nmaximized=1\nmaximized=0", placed(0, 0, 1000, 700, false, false)},
        {"w=1000\nh=700\nmaximized= 1 ", placed(0, 0, 1000, 700, false, true)},
        // Keys are case-sensitive; other keys and lines without "=" are ignored; "=" splits once.
        {"W=1000\nw=1000\nh=700\nX=3\nwidth=5\njunk\n=\nx==1", placed(0, 0, 1000, 700, false, false)},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_window_placement(text), expected) << text;
    }
}

TEST(WindowPlacementFile, SaveAndLoadRoundTripThroughWindowTxt) {
    TempDataFolder data;
    // A missing file loads as the default placement, the same result as an unusable one.
    EXPECT_EQ(load_window_placement(), WindowPlacement{});
    const WindowPlacement saved = placed(-1920, 40, 1000, 700, true, true);
    save_window_placement(saved);
    EXPECT_EQ(read_state_file("window.txt"), "x=-1920\ny=40\nw=1000\nh=700\nmaximized=1\n");
    EXPECT_EQ(load_window_placement(), saved);
}

TEST(WindowPlacementFile, TooSmallPlacementIsNotWrittenAndKeepsTheOldFile) {
    TempDataFolder data;
    save_window_placement(placed(1, 2, 800, 600, true, false));
    // One pixel too narrow. This save and the 0 x 0 one after it are skipped, so the file still
    // holds the first placement.
    save_window_placement(placed(5, 5, 399, 600, true, false));
    save_window_placement(WindowPlacement{});
    EXPECT_EQ(read_state_file("window.txt"), "x=1\ny=2\nw=800\nh=600\nmaximized=0\n");
}

// The file has no line for has_position. Since the parser sets it whenever both x and y parse,
// this placement would come back from the file with has_position true.
TEST(WindowPlacementFile, PositionIsWrittenEvenWithoutHasPosition) {
    EXPECT_EQ(format_window_placement(placed(3, 4, 800, 600, false, false)), "x=3\ny=4\nw=800\nh=600\nmaximized=0\n");
}

// For a 1000 x 700 window, more than 80 pixels must remain before the right and bottom edges: 1920
// - 1839 = 81 passes, 1920 - 1840 = 80 does not, and likewise 1080 - 999 = 81 against 80. On the
// left the window may hang out by 500 pixels, at the top by just 40.
TEST(PositionVisibility, HoldsAtTheExactBorders) {
    const Monitor monitor{.x = 0, .y = 0, .width = 1920, .height = 1080};
    const std::tuple<int32_t, int32_t, bool> cases[] = {
        {1839, 0, true}, {1840, 0, false}, {-500, 0, true}, {-501, 0, false},
        {0, -40, true},  {0, -41, false},  {0, 999, true},  {0, 1000, false},
    };
    for (const auto& [x, y, visible] : cases) {
        EXPECT_EQ(is_position_visible(placed(x, y, 1000, 700, true, false), monitor), visible) << x << "," << y;
    }
}

TEST(PositionVisibility, UsesTheMonitorsOwnOriginAndNeverOverflows) {
    const Monitor left_monitor{.x = -1920, .y = -200, .width = 1920, .height = 1080};
    // Sits on both limits at once: 500 pixels left of the monitor's edge at -1920 and 40 above its
    // top at -200.
    EXPECT_TRUE(is_position_visible(placed(-1920 - 500, -240, 1001, 700, true, false), left_monitor));
    // This monitor's right edge is -1920 + 1920 = 0, so x = -80 leaves 80 pixels and fails while
    // -81 passes. Its bottom is -200 + 1080 = 880, which puts the limit between 799 and 800.
    EXPECT_FALSE(is_position_visible(placed(-80, 0, 1000, 700, true, false), left_monitor));
    EXPECT_TRUE(is_position_visible(placed(-81, 799, 1000, 700, true, false), left_monitor));
    EXPECT_FALSE(is_position_visible(placed(-81, 800, 1000, 700, true, false), left_monitor));
    // Monitor edges saturate at the 32-bit limits instead of wrapping around.
    const Monitor huge{.x = INT32_MAX - 1000, .y = 0, .width = 4000000000u, .height = 4000000000u};
    // Both far edges are held at INT32_MAX, so a window at INT32_MAX - 81 still has 81 pixels
    // before them. With wrapped edges the monitor would seem to end before the window begins.
    EXPECT_TRUE(is_position_visible(placed(INT32_MAX - 81, INT32_MAX - 81, 1000, 700, true, false), huge));
    EXPECT_FALSE(is_position_visible(placed(INT32_MAX - 80, INT32_MAX - 81, 1000, 700, true, false), huge));
    EXPECT_FALSE(is_position_visible(placed(INT32_MAX - 81, INT32_MAX - 80, 1000, 700, true, false), huge));
    const Monitor far_left{.x = INT32_MIN, .y = INT32_MIN, .width = 1920, .height = 1080};
    // The allowance of 40 pixels above the top would go below INT32_MIN here, so it can't be
    // subtracted in plain 32-bit arithmetic.
    EXPECT_TRUE(is_position_visible(placed(INT32_MIN, INT32_MIN, 16384, 700, true, false), far_left));
}

TEST(CapturePlacement, FollowsTheLiveWindowExceptWhenMinimisedOrMaximised) {
    FakeMainWindow window;
    window.size = {1100, 750};
    window.position = {-300, 20};
    WindowPlacement placement = placed(1, 2, 800, 600, false, false);

    // The placement is updated in place, and a captured position also sets has_position, which was
    // false before.
    capture_window_placement(window, placement);
    EXPECT_EQ(placement, placed(-300, 20, 1100, 750, true, false));

    // Maximised: only the flag changes, the last normal placement stays for the next start.
    window.maximized = true;
    window.size = {1920, 1040};
    window.position = {-8, -8};
    capture_window_placement(window, placement);
    EXPECT_EQ(placement, placed(-300, 20, 1100, 750, true, true));

    // Minimised: nothing changes at all.
    window.minimized = true;
    // The live flag is now false, yet the stored one must stay true. Being minimised therefore has
    // to be tested before the maximized flag is copied.
    window.maximized = false;
    window.size = {0, 0};
    window.position = {-32000, -32000};
    capture_window_placement(window, placement);
    EXPECT_EQ(placement, placed(-300, 20, 1100, 750, true, true));

    // A client area below 400 x 300 keeps the stored size but takes the position.
    window.minimized = false;
    // One side below the minimum is enough to keep both stored sides: 1100 x 750 stays although
    // 900 would be high enough. The window is back to normal, so the maximized flag is cleared as
    // well.
    window.size = {399, 900};
    window.position = {5, 6};
    capture_window_placement(window, placement);
    EXPECT_EQ(placement, placed(5, 6, 1100, 750, true, false));
    // Capturing only reads the window; no call was recorded on the fake.
    EXPECT_TRUE(window.calls.empty());
}

TEST(MainWindowAttributes, DefaultsWithoutASavedPlacement) {
    const MainWindowSetup setup = main_window_attributes(WindowPlacement{}, {Monitor{0, 0, 1920, 1080}});
    EXPECT_EQ(setup.attributes.title, "Tavi");
    // The default size is in logical pixels and so grows with the monitor's scale, whereas a saved
    // size is used as physical pixels.
    EXPECT_EQ(setup.attributes.inner_size.width, 1280u);
    EXPECT_EQ(setup.attributes.inner_size.height, 800u);
    EXPECT_EQ(setup.attributes.inner_size_unit, PixelUnit::Logical);
    EXPECT_EQ(setup.attributes.min_inner_size.width, 820u);
    EXPECT_EQ(setup.attributes.min_inner_size.height, 560u);
    EXPECT_FALSE(setup.attributes.outer_position.has_value());
    EXPECT_TRUE(setup.attributes.prefer_dark_theme);
    EXPECT_FALSE(setup.attributes.maximized);
}

// A window never opens larger than the work area of its monitor, with room for a frame of 16 x 64
// logical pixels: a size that does not fit is cut to it, and where even the minimum does not fit (a
// high scale on a small screen) the minimum is cut too and the window opens maximised.
TEST(MainWindowAttributes, NeverLargerThanTheWorkAreaOfTheMonitorItOpensOn) {
    struct Case {
        const char* name;
        WindowPlacement placement;
        Monitor monitor;
        WindowSize size;
        PixelUnit unit;
        // Always in logical pixels, whatever unit the size has.
        WindowSize minimum;
        bool maximized;
    };
    const Monitor full_hd{.x = 0, .y = 0, .width = 1920, .height = 1080, .work_width = 1920, .work_height = 1040};
    // At scale 2 the frame takes 32 x 128 physical pixels, which leaves 1600 - 32 = 1568 by 960 -
    // 128 = 832. The minimum of 820 x 560 needs 1640 x 1120 and does not fit, so it is cut to the
    // same room, 784 x 416 in logical pixels, and the window opens maximised.
    const Monitor small_at_2{
        .x = 0, .y = 0, .width = 1600, .height = 1000, .work_width = 1600, .work_height = 960, .scale = 2};
    const Monitor small{.x = 0, .y = 0, .width = 1366, .height = 768, .work_width = 1366, .work_height = 728};
    // At scale 1 the room is the work area less 16 x 64: 1040 - 64 = 976 on full_hd, and 1366 - 16
    // = 1350 by 728 - 64 = 664 on small. A default size that has to be cut changes from logical to
    // physical pixels. Cutting alone does not maximise: in the last case 1008 x 636 still holds
    // the minimum.
    const Case cases[] = {
        {"default size fits", WindowPlacement{}, full_hd, {1280, 800}, PixelUnit::Logical, {820, 560}, false},
        {"saved size fits",
         placed(10, 10, 1000, 700, true, false),
         full_hd,
         {1000, 700},
         PixelUnit::Physical,
         {820, 560},
         false},
        {"saved size as tall as the work area",
         placed(10, 10, 1000, 1040, true, false),
         full_hd,
         {1000, 976},
         PixelUnit::Physical,
         {820, 560},
         false},
        {"saved on a larger screen, position gone",
         placed(3000, 10, 2400, 1300, true, false),
         small,
         {1350, 664},
         PixelUnit::Physical,
         {820, 560},
         false},
        {"default size at scale 2 on a small screen",
         WindowPlacement{},
         small_at_2,
         {1568, 832},
         PixelUnit::Physical,
         {784, 416},
         true},
        {"a size saved at scale 2 over the screen",
         placed(0, 0, 1640, 1120, true, false),
         small_at_2,
         {1568, 832},
         PixelUnit::Physical,
         {784, 416},
         true},
        {"no work area known: the whole monitor",
         WindowPlacement{},
         Monitor{0, 0, 1024, 700},
         {1008, 636},
         PixelUnit::Physical,
         {820, 560},
         false},
    };
    for (const Case& c : cases) {
        const WindowAttributes a = main_window_attributes(c.placement, {c.monitor}).attributes;
        EXPECT_EQ(a.inner_size.width, c.size.width) << c.name;
        EXPECT_EQ(a.inner_size.height, c.size.height) << c.name;
        EXPECT_EQ(a.inner_size_unit, c.unit) << c.name;
        EXPECT_EQ(a.min_inner_size.width, c.minimum.width) << c.name;
        EXPECT_EQ(a.min_inner_size.height, c.minimum.height) << c.name;
        EXPECT_EQ(a.maximized, c.maximized) << c.name;
    }
}

TEST(MainWindowAttributes, SavedPositionOnlyWhenSomeMonitorShowsIt) {
    // The monitors stand side by side, the second covering x from 1920 to 4480. So 3000 is visible
    // on it though not on the first, and 5000 is on neither.
    const std::vector<Monitor> monitors{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    const MainWindowSetup second = main_window_attributes(placed(3000, 100, 1000, 700, true, true), monitors);
    EXPECT_EQ(second.attributes.inner_size.width, 1000u);
    EXPECT_EQ(second.attributes.inner_size.height, 700u);
    EXPECT_EQ(second.attributes.inner_size_unit, PixelUnit::Physical);
    ASSERT_TRUE(second.attributes.outer_position.has_value());
    EXPECT_EQ(second.attributes.outer_position->x, 3000);
    EXPECT_EQ(second.attributes.outer_position->y, 100);
    EXPECT_TRUE(second.attributes.maximized);

    // Saved on a monitor that is gone: saved size, system-chosen position.
    const MainWindowSetup gone = main_window_attributes(placed(5000, 100, 1000, 700, true, false), monitors);
    EXPECT_EQ(gone.attributes.inner_size_unit, PixelUnit::Physical);
    EXPECT_FALSE(gone.attributes.outer_position.has_value());
    // No position saved: the system chooses, even though 0,0 would be visible.
    EXPECT_FALSE(main_window_attributes(placed(0, 0, 1000, 700, false, false), monitors).attributes.outer_position);
    // With no monitors known, even a saved position is dropped, since nothing can show it.
    EXPECT_FALSE(main_window_attributes(placed(0, 0, 1000, 700, true, false), {}).attributes.outer_position);
}

TEST(MainWindowAttributes, ClosingMaximisedReopensMaximisedOverTheNormalPlacement) {
    TempDataFolder data;
    FakeMainWindow window;
    window.size = {1000, 700};
    window.position = {200, 150};
    WindowPlacement placement;
    capture_window_placement(window, placement);
    window.maximize();
    window.size = {1920, 1050};
    // Taken while maximised, so it sets the flag but leaves 1000 x 700 at 200,150 from the first
    // capture. Without that earlier capture there would be no normal placement to save.
    capture_window_placement(window, placement);
    save_window_placement(placement);

    // Reads the placement back from the file, so the check covers capture, save, load and
    // attributes together.
    const MainWindowSetup next = main_window_attributes(load_window_placement(), {Monitor{0, 0, 1920, 1080}});
    EXPECT_EQ(next.attributes.inner_size.width, 1000u);
    ASSERT_TRUE(next.attributes.outer_position.has_value());
    EXPECT_EQ(next.attributes.outer_position->x, 200);
    EXPECT_TRUE(next.attributes.maximized);
}

}  // namespace
}  // namespace tavi
