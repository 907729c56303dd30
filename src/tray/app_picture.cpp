#include "tray/app_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "picture_description.h"

namespace tavi {
namespace {

namespace d = picture_description;

using Rgba = std::array<uint8_t, 4>;
constexpr Rgba TRANSPARENT{0, 0, 0, 0};
constexpr double CENTRE = d::DESIGN_SIZE / 2.0;

// Rounding as the release tool's (Python's round): halves to even, which nearbyint does in the
// default rounding mode. Every value rounded here lies in 0..255.
uint8_t round_even(double value) { return static_cast<uint8_t>(std::nearbyint(value)); }

// sqrt of the sum of squares is correctly rounded wherever the squares are exact, and the
// library's hypot is not the same function on every platform.
double distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Distance from the nearest corner centre, at most CORNER_RADIUS inside the square.
double corner_distance(double x, double y) {
    const double far = d::DESIGN_SIZE - d::CORNER_RADIUS;
    return distance(x - std::clamp(x, d::CORNER_RADIUS, far), y - std::clamp(y, d::CORNER_RADIUS, far));
}

struct Colour {
    int r, g, b;
};

constexpr Colour colour(d::PictureColour c) { return {c.r, c.g, c.b}; }

Colour slate(double y) {
    const double t = y / d::DESIGN_SIZE;
    const auto mix = [t](int top, int bottom) { return static_cast<int>(round_even(top + (bottom - top) * t)); };
    return {mix(d::SLATE_TOP.r, d::SLATE_BOTTOM.r), mix(d::SLATE_TOP.g, d::SLATE_BOTTOM.g),
            mix(d::SLATE_TOP.b, d::SLATE_BOTTOM.b)};
}

// The colour at a point of the design; none where it is transparent.
std::optional<Colour> colour_at(double x, double y) {
    if (corner_distance(x, y) > d::CORNER_RADIUS) return std::nullopt;
    const double r = distance(x - CENTRE, y - CENTRE);
    if (r <= d::DOT_RADIUS) return colour(d::DOT);
    if (d::RING_INNER <= r && r <= d::RING_OUTER) return colour(d::RING);
    return slate(y);
}

// Straight alpha: the colour is the mean of the covered samples, the alpha their share.
Rgba supersampled(int px, int py, double scale) {
    int total[3] = {0, 0, 0};
    int covered = 0;
    for (int sy = 0; sy < d::SAMPLES; ++sy) {
        for (int sx = 0; sx < d::SAMPLES; ++sx) {
            const auto c = colour_at((px + (sx + 0.5) / d::SAMPLES) / scale, (py + (sy + 0.5) / d::SAMPLES) / scale);
            if (!c) continue;
            ++covered;
            total[0] += c->r;
            total[1] += c->g;
            total[2] += c->b;
        }
    }
    if (covered == 0) return TRANSPARENT;
    const auto mean = [covered](int sum) { return round_even(static_cast<double>(sum) / covered); };
    return {mean(total[0]), mean(total[1]), mean(total[2]), round_even(255.0 * covered / (d::SAMPLES * d::SAMPLES))};
}

// The pixel when no edge of the picture crosses it (all its samples fall in one part), else none:
// what supersampling gives, without sampling every point.
std::optional<Rgba> uniform(int px, int py, double scale) {
    const double x = (px + 0.5) / scale;
    const double y = (py + 0.5) / scale;
    const double reach = std::sqrt(0.5) / scale;  // from the pixel's centre to its corners, in design units
    const double edge = corner_distance(x, y) - d::CORNER_RADIUS;
    if (edge > reach) return TRANSPARENT;
    const double r = distance(x - CENTRE, y - CENTRE);
    if (edge > -reach) return std::nullopt;
    for (double bound : {d::DOT_RADIUS, d::RING_INNER, d::RING_OUTER}) {
        if (std::abs(r - bound) <= reach) return std::nullopt;
    }
    const auto opaque = [](Colour c) {
        return Rgba{static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), 255};
    };
    if (r < d::DOT_RADIUS) return opaque(colour(d::DOT));
    if (d::RING_INNER < r && r < d::RING_OUTER) return opaque(colour(d::RING));
    // The gradient changes down the pixel: each row of samples has its own colour.
    int total[3] = {0, 0, 0};
    for (int sy = 0; sy < d::SAMPLES; ++sy) {
        const Colour c = slate((py + (sy + 0.5) / d::SAMPLES) / scale);
        total[0] += c.r;
        total[1] += c.g;
        total[2] += c.b;
    }
    const auto mean = [](int sum) { return round_even(static_cast<double>(sum) / d::SAMPLES); };
    return Rgba{mean(total[0]), mean(total[1]), mean(total[2]), 255};
}

}  // namespace

TrayImage app_picture(uint32_t size) {
    TrayImage image{size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
    const double scale = static_cast<double>(size) / d::DESIGN_SIZE;
    const int edge = static_cast<int>(size);
    uint8_t* out = image.rgba.data();
    for (int py = 0; py < edge; ++py) {
        for (int px = 0; px < edge; ++px) {
            const auto plain = uniform(px, py, scale);
            const Rgba pixel = plain ? *plain : supersampled(px, py, scale);
            out = std::copy(pixel.begin(), pixel.end(), out);
        }
    }
    return image;
}

std::vector<TrayImage> window_icon() {
    std::vector<TrayImage> icon;
    for (uint32_t size : {64u, 16u, 24u, 32u, 48u, 128u}) icon.push_back(app_picture(size));
    return icon;
}

}  // namespace tavi
