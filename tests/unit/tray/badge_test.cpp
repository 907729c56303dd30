#include "tray/badge.h"

#include <gtest/gtest.h>

#include "fakes/fake_desktop_kits.h"
#include "tray/tray.h"
#include "tray/tray_menu.h"

namespace tavi {
namespace {

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

Rgba pixel_at(const uint8_t* rgba, uint32_t size, uint32_t x, uint32_t y) {
    const uint8_t* p = rgba + (y * size + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool is_badge_red(Rgba p) { return p.a == 255 && p.r > 200 && p.g < 90 && p.b < 90; }
bool is_white(Rgba p) { return p == Rgba{255, 255, 255, 255}; }

// The badge's pixels as text, one line per row of the region: '#' white, 'o' badge red, '.' other.
std::string region_art(const uint8_t* rgba, uint32_t size, uint32_t left, uint32_t top, uint32_t width,
                       uint32_t height) {
    std::string art;
    for (uint32_t y = top; y < top + height; ++y) {
        for (uint32_t x = left; x < left + width; ++x) {
            const Rgba p = pixel_at(rgba, size, x, y);
            art += is_white(p) ? '#' : is_badge_red(p) ? 'o' : '.';
        }
        art += '\n';
    }
    return art;
}

TrayIconPixels base_picture() {
    auto pixels = tray_icon_pixels();
    EXPECT_TRUE(pixels);
    return pixels.value_or(TrayIconPixels{});
}

TEST(UnreadBadge, ReadsTheCountUpTo99AndThen99Plus) {
    const std::pair<uint32_t, const char*> cases[] = {{0, ""},    {1, "1"},     {9, "9"},     {10, "10"},
                                                      {99, "99"}, {100, "99+"}, {9999, "99+"}};
    for (const auto& [count, text] : cases) EXPECT_EQ(badge_text(count), text) << count;
}

TEST(UnreadBadge, ZeroLeavesTheTrayPictureUntouched) {
    const TrayIconPixels base = base_picture();
    EXPECT_EQ(badged_tray_icon(base, 0), base);
}

TEST(UnreadBadge, DrawsTheDigitsWhiteOnRedInTheTopRightCornerAndLeavesTheRestAlone) {
    const TrayIconPixels base = base_picture();
    const TrayIconPixels seven = badged_tray_icon(base, 7);
    // A 14-pixel circle at the top right (its anti-aliased rim blends with the picture: '.'), the
    // "7" of the 3 x 5 font at twice its size centred in it.
    EXPECT_EQ(region_art(seven.data(), 32, 18, 0, 14, 14),
              "......oo......\n"
              "...ooooooo....\n"
              "..oo######oo..\n"
              ".ooo######oo..\n"
              ".ooooooo##ooo.\n"
              ".ooooooo##ooo.\n"
              "oooooooo##oooo\n"
              "oooooooo##oooo\n"
              ".ooooooo##ooo.\n"
              ".ooooooo##ooo.\n"
              ".ooooooo##ooo.\n"
              "..oooooo##oo..\n"
              "...oooooooo...\n"
              "......oo......\n");
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            if (x >= 18 && y < 14) continue;
            EXPECT_EQ(pixel_at(seven.data(), 32, x, y), pixel_at(base.data(), 32, x, y)) << x << "," << y;
        }
    }
}

TEST(UnreadBadge, PastNinetyNineEveryCountDrawsTheSamePillThatDiffersFrom99) {
    const TrayIconPixels base = base_picture();
    const TrayIconPixels hundred = badged_tray_icon(base, 100);
    EXPECT_EQ(hundred, badged_tray_icon(base, 9999));
    EXPECT_NE(hundred, badged_tray_icon(base, 99));
    // "99+" needs a wider pill: it reaches further left than a single digit's circle.
    EXPECT_TRUE(is_badge_red(pixel_at(hundred.data(), 32, 5, 7)));
    EXPECT_FALSE(is_badge_red(pixel_at(badged_tray_icon(base, 5).data(), 32, 5, 7)));
}

// The attention picture keeps the badge and the picture, and adds the amber dot in the bottom right
// corner only.
TEST(UnreadBadge, TheAttentionPictureIsTheBadgedOneWithAnAmberDotInTheBottomRightCorner) {
    const TrayIconPixels base = base_picture();
    for (const uint32_t count : {0u, 7u, 150u}) {
        const TrayIconPixels badged = badged_tray_icon(base, count);
        const TrayIconPixels attention = attention_tray_icon(base, count);
        const Rgba centre = pixel_at(attention.data(), 32, 26, 26);
        EXPECT_TRUE(centre.a == 255 && centre.r > 230 && centre.g > 140 && centre.g < 180 && centre.b < 40)
            << "count " << count;
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                if (x >= 20 && y >= 20) continue;
                ASSERT_EQ(pixel_at(attention.data(), 32, x, y), pixel_at(badged.data(), 32, x, y))
                    << "count " << count << " at " << x << "," << y;
            }
        }
    }
}

TEST(UnreadBadge, TheOverlayIsTheBadgeAloneOnTransparency) {
    const std::vector<uint8_t> none = overlay_badge(0);
    ASSERT_EQ(none.size(), OVERLAY_BADGE_SIZE * OVERLAY_BADGE_SIZE * 4);
    EXPECT_EQ(none, std::vector<uint8_t>(none.size(), 0));

    const std::vector<uint8_t> three = overlay_badge(3);
    ASSERT_EQ(three.size(), none.size());
    EXPECT_EQ(pixel_at(three.data(), 16, 0, 0).a, 0);
    EXPECT_EQ(pixel_at(three.data(), 16, 15, 15).a, 0);
    EXPECT_EQ(region_art(three.data(), 16, 6, 5, 4, 6),
              "oooo\n"
              "o###\n"
              "ooo#\n"
              "o###\n"
              "ooo#\n"
              "o###\n");
}

TEST(UnreadBadge, TextsInBothLanguages) {
    using platform::UiLanguage;
    EXPECT_EQ(unread_tooltip(UiLanguage::English, 0), "Tavi");
    EXPECT_EQ(unread_tooltip(UiLanguage::English, 3), "Tavi — 3 unread");
    EXPECT_EQ(unread_tooltip(UiLanguage::Russian, 0), "Tavi");
    EXPECT_EQ(unread_tooltip(UiLanguage::Russian, 5), "Tavi — 5 непрочитанных");
    EXPECT_EQ(unread_tooltip(UiLanguage::Russian, 21), "Tavi — 21 непрочитанное");
    EXPECT_EQ(unread_tooltip(UiLanguage::Russian, 11), "Tavi — 11 непрочитанных");
    EXPECT_EQ(unread_tooltip(UiLanguage::English, 250), "Tavi — 250 unread");

    const WindowBadge badge = window_badge(UiLanguage::English, 42);
    EXPECT_EQ(badge.count, 42u);
    EXPECT_EQ(badge.size, OVERLAY_BADGE_SIZE);
    EXPECT_EQ(badge.pixels, overlay_badge(42));
    EXPECT_EQ(badge.description, "42 unread");
    const WindowBadge cleared = window_badge(UiLanguage::English, 0);
    EXPECT_EQ(cleared.count, 0u);
    EXPECT_TRUE(cleared.pixels.empty());
    EXPECT_TRUE(cleared.description.empty());
}

TEST(UnreadBadge, TheTrayIconGetsTheBadgedPictureAndTooltip) {
    FakeTrayKit kit;
    auto icon = create_tray(kit, platform::UiLanguage::Russian);
    ASSERT_TRUE(icon);
    show_unread_count(*icon, platform::UiLanguage::Russian, 12);
    EXPECT_EQ(kit.picture->pixels, badged_tray_icon(base_picture(), 12));
    EXPECT_EQ(kit.picture->tooltip, "Tavi — 12 непрочитанных");
    show_unread_count(*icon, platform::UiLanguage::Russian, 0);
    EXPECT_EQ(kit.picture->pixels, base_picture());
    EXPECT_EQ(kit.picture->tooltip, "Tavi");
}

}  // namespace
}  // namespace tavi
