#include "tray/badge.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tray/app_picture.h"
#include "tray/tray_menu.h"

namespace tavi {
namespace {

constexpr int GLYPH_WIDTH = 3;
constexpr int GLYPH_HEIGHT = 5;

// Rows top to bottom; bit 2 is the left column.
using Glyph = std::array<uint8_t, GLYPH_HEIGHT>;
constexpr std::array<Glyph, 10> DIGITS{{
    {7, 5, 5, 5, 7},  // 0
    {2, 6, 2, 2, 7},  // 1
    {7, 1, 7, 4, 7},  // 2
    {7, 1, 7, 1, 7},  // 3
    {5, 5, 7, 1, 1},  // 4
    {7, 4, 7, 1, 7},  // 5
    {7, 4, 7, 5, 7},  // 6
    {7, 1, 1, 1, 1},  // 7
    {7, 5, 7, 5, 7},  // 8
    {7, 5, 7, 1, 7},  // 9
}};
constexpr Glyph PLUS{0, 2, 7, 2, 0};

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour BADGE_RED{229, 57, 53};
constexpr Colour BADGE_WHITE{255, 255, 255};
constexpr Colour ATTENTION_AMBER{245, 158, 11};

// A square RGBA picture the badge is drawn into.
struct Canvas {
    uint8_t* rgba;
    int size;
};

// Straight-alpha "over" of one colour with `coverage` (0..1) onto the pixel at x, y.
void blend(Canvas canvas, int x, int y, Colour colour, double coverage) {
    if (x < 0 || y < 0 || x >= canvas.size || y >= canvas.size || coverage <= 0) return;
    uint8_t* pixel =
        canvas.rgba + (static_cast<size_t>(y) * static_cast<size_t>(canvas.size) + static_cast<size_t>(x)) * 4;
    const double source_alpha = std::min(1.0, coverage);
    const double below_alpha = pixel[3] / 255.0;
    const double out_alpha = source_alpha + below_alpha * (1 - source_alpha);
    const auto mix = [&](uint8_t source, uint8_t below) {
        const double value = (source * source_alpha + below * below_alpha * (1 - source_alpha)) / out_alpha;
        return static_cast<uint8_t>(std::lround(value));
    };
    pixel[0] = mix(colour.r, pixel[0]);
    pixel[1] = mix(colour.g, pixel[1]);
    pixel[2] = mix(colour.b, pixel[2]);
    pixel[3] = static_cast<uint8_t>(std::lround(out_alpha * 255));
}

// A rectangle with fully rounded ends (a circle when it is square), anti-aliased by 4 x 4 samples.
void fill_pill(Canvas canvas, int left, int top, int width, int height, Colour colour) {
    const double radius = height / 2.0;
    const double centre_y = top + radius;
    const double first_centre_x = left + radius;
    const double last_centre_x = left + width - radius;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = x + (sx + 0.5) / 4;
                    const double py = y + (sy + 0.5) / 4;
                    const double cx = std::clamp(px, first_centre_x, last_centre_x);
                    if ((px - cx) * (px - cx) + (py - centre_y) * (py - centre_y) <= radius * radius) ++inside;
                }
            }
            blend(canvas, x, y, colour, inside / 16.0);
        }
    }
}

const Glyph& glyph_of(char c) { return c == '+' ? PLUS : DIGITS[static_cast<size_t>(c - '0')]; }

// Width of `text` in pixels at `scale`, one scaled pixel between glyphs.
int text_width(const std::string& text, int scale) {
    const int glyphs = static_cast<int>(text.size());
    return glyphs == 0 ? 0 : (glyphs * GLYPH_WIDTH + (glyphs - 1)) * scale;
}

void draw_text(Canvas canvas, int left, int top, int scale, const std::string& text, Colour colour) {
    int x0 = left;
    for (char c : text) {
        const Glyph& glyph = glyph_of(c);
        for (int row = 0; row < GLYPH_HEIGHT; ++row) {
            for (int column = 0; column < GLYPH_WIDTH; ++column) {
                if ((glyph[static_cast<size_t>(row)] >> (GLYPH_WIDTH - 1 - column) & 1) == 0) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        blend(canvas, x0 + column * scale + dx, top + row * scale + dy, colour, 1.0);
                    }
                }
            }
        }
        x0 += (GLYPH_WIDTH + 1) * scale;
    }
}

// The pill hugs the right edge of the canvas at its top, at least as wide as it is high.
void draw_badge(Canvas canvas, const std::string& text, int scale, int height) {
    const int width = std::min(canvas.size, std::max(height, text_width(text, scale) + 2 * scale + 2));
    const int left = canvas.size - width;
    fill_pill(canvas, left, 0, width, height, BADGE_RED);
    const int text_left = left + (width - text_width(text, scale) + 1) / 2;
    const int text_top = (height - GLYPH_HEIGHT * scale + 1) / 2;
    draw_text(canvas, text_left, text_top, scale, text, BADGE_WHITE);
}

}  // namespace

std::string badge_text(uint32_t count) {
    if (count == 0) return "";
    if (count > 99) return "99+";
    return std::to_string(count);
}

TrayImage badged_tray_icon(uint32_t size, uint32_t count) {
    TrayImage out = app_picture(size);
    if (count == 0) return out;
    // The font in whole pixels, two of them clear above and below it.
    const int edge = static_cast<int>(size);
    const int scale = std::max(1, edge / 16);
    draw_badge({out.rgba.data(), edge}, badge_text(count), scale, GLYPH_HEIGHT * scale + 4);
    return out;
}

TrayImage attention_tray_icon(uint32_t size, uint32_t count) {
    TrayImage out = badged_tray_icon(size, count);
    const int edge = static_cast<int>(size);
    const int dot = edge * 3 / 8;
    fill_pill({out.rgba.data(), edge}, edge - dot, edge - dot, dot, dot, ATTENTION_AMBER);
    return out;
}

TrayPicture badged_tray_picture(uint32_t count) {
    return [count](uint32_t size) { return badged_tray_icon(size, count); };
}

TrayPicture attention_tray_picture(uint32_t count) {
    return [count](uint32_t size) { return attention_tray_icon(size, count); };
}

std::vector<uint8_t> overlay_badge(uint32_t count) {
    std::vector<uint8_t> out(OVERLAY_BADGE_SIZE * OVERLAY_BADGE_SIZE * 4, 0);
    if (count == 0) return out;
    draw_badge({out.data(), static_cast<int>(OVERLAY_BADGE_SIZE)}, badge_text(count), 1,
               static_cast<int>(OVERLAY_BADGE_SIZE));
    return out;
}

namespace {

// "3 unread" in `language`; "" for 0.
std::string unread_text(platform::UiLanguage language, uint32_t count) {
    if (count == 0) return "";
    const std::string number = std::to_string(count);
    if (language != platform::UiLanguage::Russian) return number + " unread";
    // Russian agrees the word with the number: 1, 21, 31 ... take the singular, all others the plural.
    const bool singular = count % 10 == 1 && count % 100 != 11;
    return number + (singular ? " непрочитанное" : " непрочитанных");
}

}  // namespace

std::string unread_tooltip(platform::UiLanguage language, uint32_t count) {
    if (count == 0) return std::string(TRAY_TOOLTIP);
    return std::string(TRAY_TOOLTIP) + " — " + unread_text(language, count);
}

WindowBadge window_badge(platform::UiLanguage language, uint32_t count) {
    WindowBadge badge;
    badge.count = count;
    if (count == 0) return badge;
    badge.size = OVERLAY_BADGE_SIZE;
    badge.pixels = overlay_badge(count);
    badge.description = unread_text(language, count);
    return badge;
}

}  // namespace tavi
