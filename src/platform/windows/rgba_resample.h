#pragma once
// A square straight-alpha RGBA picture at another edge length, for the icons the shell shows at
// its own sizes (the notification area's small icon is 16 pixels at 100 % scale, 20 at 125 %,
// 24 at 150 %): each output pixel is the area-weighted mean of the source pixels it covers, with
// the colours weighted by their alpha, so transparent pixels neither darken nor tint an edge.
// A shrink by a whole factor is a plain box filter; an enlargement repeats and blends pixels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavi::platform {

inline std::vector<uint8_t> resample_rgba(const uint8_t* rgba, uint32_t from, uint32_t to) {
    std::vector<uint8_t> out(size_t{to} * to * 4, 0);
    const double scale = static_cast<double>(from) / to;  // source pixels per output pixel
    for (uint32_t oy = 0; oy < to; ++oy) {
        const double top = oy * scale;
        const double bottom = (oy + 1) * scale;
        for (uint32_t ox = 0; ox < to; ++ox) {
            const double left = ox * scale;
            const double right = (ox + 1) * scale;
            double sum[4] = {0, 0, 0, 0};  // alpha-weighted colours, then alpha
            for (auto sy = static_cast<uint32_t>(top); sy < from && sy < bottom; ++sy) {
                const double height = std::min<double>(sy + 1, bottom) - std::max<double>(sy, top);
                for (auto sx = static_cast<uint32_t>(left); sx < from && sx < right; ++sx) {
                    const double weight = height * (std::min<double>(sx + 1, right) - std::max<double>(sx, left));
                    const uint8_t* pixel = rgba + (size_t{sy} * from + sx) * 4;
                    const double alpha = pixel[3] * weight;
                    for (int c = 0; c < 3; ++c) sum[c] += pixel[c] * alpha;
                    sum[3] += alpha;
                }
            }
            uint8_t* pixel = out.data() + (size_t{oy} * to + ox) * 4;
            if (sum[3] <= 0) continue;
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uint8_t>(std::lround(std::clamp(sum[c] / sum[3], 0.0, 255.0)));
            pixel[3] = static_cast<uint8_t>(std::lround(std::clamp(sum[3] / (scale * scale), 0.0, 255.0)));
        }
    }
    return out;
}

}  // namespace tavi::platform
