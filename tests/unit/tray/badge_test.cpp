#include "tray/badge.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_desktop_kits.h"
#include "tray/app_picture.h"
#include "tray/tray.h"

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

Rgba pixel_at(const TrayImage& image, uint32_t x, uint32_t y) { return pixel_at(image.rgba.data(), image.size, x, y); }

// The sizes the tray item is drawn at on Linux and the small-icon sizes of Windows's usual scales.
constexpr uint32_t TRAY_SIZES[] = {16, 20, 22, 24, 32, 40, 48};

TEST(UnreadBadge, ReadsTheCountUpTo99AndThen99Plus) {
    const std::pair<uint32_t, const char*> cases[] = {{0, ""},    {1, "1"},     {9, "9"},     {10, "10"},
                                                      {99, "99"}, {100, "99+"}, {9999, "99+"}};
    for (const auto& [count, text] : cases) EXPECT_EQ(badge_text(count), text) << count;
}

TEST(UnreadBadge, ZeroLeavesTheTrayPictureUntouched) {
    for (const uint32_t size : TRAY_SIZES) EXPECT_EQ(badged_tray_icon(size, 0), app_picture(size)) << size;
}

TEST(UnreadBadge, DrawsTheDigitsWhiteOnRedInTheTopRightCornerAndLeavesTheRestAlone) {
    const TrayImage base = app_picture(32);
    const TrayImage seven = badged_tray_icon(32, 7);
    ASSERT_EQ(seven.size, 32u);
    // A 14-pixel circle at the top right (its anti-aliased rim blends with the picture: '.'), the
    // "7" of the 3 x 5 font at twice its size centred in it.
    EXPECT_EQ(region_art(seven.rgba.data(), 32, 18, 0, 14, 14),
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
            EXPECT_EQ(pixel_at(seven, x, y), pixel_at(base, x, y)) << x << "," << y;
        }
    }
}

TEST(UnreadBadge, At16PixelsTheDigitsAreTheFontsOwnPixels) {
    const TrayImage base = app_picture(16);
    const TrayImage two = badged_tray_icon(16, 42);
    // A 9-pixel pill across the top right, "42" of the 3 x 5 font one pixel per font pixel.
    EXPECT_EQ(region_art(two.rgba.data(), 16, 5, 0, 11, 9),
              "...ooooo...\n"
              "..ooooooo..\n"
              ".o#o#o###o.\n"
              "oo#o#ooo#oo\n"
              "oo###o###oo\n"
              "oooo#o#oooo\n"
              ".ooo#o###o.\n"
              "..ooooooo..\n"
              "...ooooo...\n");
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            if (x >= 5 && y < 9) continue;
            EXPECT_EQ(pixel_at(two, x, y), pixel_at(base, x, y)) << x << "," << y;
        }
    }
}

// At every size the font's pixels are whole squares of white on red (one pixel at 16 to 31 px, two
// at 32 to 47, three at 48), never blended: the "8" uses every row and column of a glyph.
TEST(UnreadBadge, AtEverySizeTheDigitIsTheFontScaledByWholePixels) {
    for (const uint32_t size : TRAY_SIZES) {
        const uint32_t scale = size / 16;
        const TrayImage eight = badged_tray_icon(size, 8);
        uint32_t left = size, right = 0, top = size, bottom = 0, white = 0;
        for (uint32_t y = 0; y < size; ++y) {
            for (uint32_t x = 0; x < size; ++x) {
                if (!is_white(pixel_at(eight, x, y))) continue;
                ++white;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        ASSERT_EQ(white, 13 * scale * scale) << size << " px";
        EXPECT_EQ(right - left + 1, 3 * scale) << size << " px";
        EXPECT_EQ(bottom - top + 1, 5 * scale) << size << " px";
        EXPECT_EQ(top, 2u) << size << " px";
        EXPECT_GT(left, size / 2) << size << " px: the badge is in the top right corner";
        // Inside the glyph's box each pixel is the white or the badge's red, nothing in between.
        for (uint32_t y = top; y <= bottom; ++y) {
            for (uint32_t x = left; x <= right; ++x) {
                const Rgba p = pixel_at(eight, x, y);
                EXPECT_TRUE(is_white(p) || p == (Rgba{229, 57, 53, 255})) << size << " px at " << x << "," << y;
            }
        }
    }
}

// The sizes are drawn each for itself: no size is another repeated or shrunk pixel by pixel.
TEST(UnreadBadge, NoSizeIsAnotherScaled) {
    const auto nearest = [](const TrayImage& from, uint32_t to) {
        TrayImage out{to, std::vector<uint8_t>(static_cast<size_t>(to) * to * 4)};
        for (uint32_t y = 0; y < to; ++y) {
            for (uint32_t x = 0; x < to; ++x) {
                const Rgba p = pixel_at(from, x * from.size / to, y * from.size / to);
                std::copy_n(&p.r, 4, &out.rgba[(static_cast<size_t>(y) * to + x) * 4]);
            }
        }
        return out;
    };
    const auto differing = [](const TrayImage& a, const TrayImage& b) {
        uint32_t count = 0;
        for (uint32_t y = 0; y < a.size; ++y) {
            for (uint32_t x = 0; x < a.size; ++x) count += pixel_at(a, x, y) == pixel_at(b, x, y) ? 0 : 1;
        }
        return count;
    };
    const uint32_t sizes[] = {16, 22, 24, 32, 48};
    for (const auto& draw : {badged_tray_icon, attention_tray_icon}) {
        for (const uint32_t small : sizes) {
            for (const uint32_t large : sizes) {
                if (small >= large) continue;
                const TrayImage a = draw(small, 42);
                const TrayImage b = draw(large, 42);
                // Far more than rounding: every edge, the pill and the digits lie elsewhere.
                EXPECT_GT(differing(nearest(a, large), b), large) << small << " px enlarged to " << large;
                EXPECT_GT(differing(nearest(b, small), a), small) << large << " px shrunk to " << small;
            }
        }
    }
}

TEST(UnreadBadge, PastNinetyNineEveryCountDrawsTheSamePillThatDiffersFrom99) {
    const TrayImage hundred = badged_tray_icon(32, 100);
    EXPECT_EQ(hundred, badged_tray_icon(32, 9999));
    EXPECT_NE(hundred, badged_tray_icon(32, 99));
    // "99+" needs a wider pill: it reaches further left than a single digit's circle.
    EXPECT_TRUE(is_badge_red(pixel_at(hundred, 5, 7)));
    EXPECT_FALSE(is_badge_red(pixel_at(badged_tray_icon(32, 5), 5, 7)));
}

// The attention picture keeps the badge and the picture, and adds the amber dot in the bottom right
// corner only.
TEST(UnreadBadge, TheAttentionPictureIsTheBadgedOneWithAnAmberDotInTheBottomRightCorner) {
    for (const uint32_t size : TRAY_SIZES) {
        const uint32_t dot = size * 3 / 8;  // 6 px at 16, 12 at 32, 18 at 48
        for (const uint32_t count : {0u, 7u, 150u}) {
            const TrayImage badged = badged_tray_icon(size, count);
            const TrayImage attention = attention_tray_icon(size, count);
            ASSERT_EQ(attention.size, size);
            const Rgba centre = pixel_at(attention, size - dot / 2 - 1, size - dot / 2 - 1);
            EXPECT_TRUE(centre == (Rgba{245, 158, 11, 255})) << size << " px, count " << count;
            for (uint32_t y = 0; y < size; ++y) {
                for (uint32_t x = 0; x < size; ++x) {
                    if (x >= size - dot && y >= size - dot) continue;
                    ASSERT_EQ(pixel_at(attention, x, y), pixel_at(badged, x, y))
                        << size << " px, count " << count << " at " << x << "," << y;
                }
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
    for (const uint32_t size : {16u, 48u}) EXPECT_EQ(kit.picture->picture(size), badged_tray_icon(size, 12)) << size;
    EXPECT_EQ(kit.picture->tooltip, "Tavi — 12 непрочитанных");
    show_unread_count(*icon, platform::UiLanguage::Russian, 0);
    EXPECT_EQ(kit.picture->picture(24), app_picture(24));
    EXPECT_EQ(kit.picture->tooltip, "Tavi");
}

}  // namespace
}  // namespace tavi
