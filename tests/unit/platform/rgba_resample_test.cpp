// The tray picture at the notification area's small-icon sizes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/windows/rgba_resample.h"

namespace tavi::platform {
namespace {

using Pixel = std::array<uint8_t, 4>;

std::vector<uint8_t> picture(uint32_t size, auto pixel_at) {
    std::vector<uint8_t> rgba(size_t{size} * size * 4);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const Pixel pixel = pixel_at(x, y);
            std::copy(pixel.begin(), pixel.end(), rgba.begin() + static_cast<long>((size_t{y} * size + x) * 4));
        }
    }
    return rgba;
}

Pixel at(const std::vector<uint8_t>& rgba, uint32_t size, uint32_t x, uint32_t y) {
    const size_t i = (size_t{y} * size + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

TEST(RgbaResample, AnOpaqueColourStaysItselfAtEverySmallIconSize) {
    const auto blue = picture(32, [](uint32_t, uint32_t) { return Pixel{59, 131, 248, 255}; });
    for (const uint32_t size : {16u, 20u, 24u, 32u, 40u}) {
        const auto out = resample_rgba(blue.data(), 32, size);
        ASSERT_EQ(out.size(), size_t{size} * size * 4);
        for (uint32_t y = 0; y < size; ++y) {
            for (uint32_t x = 0; x < size; ++x) ASSERT_EQ(at(out, size, x, y), (Pixel{59, 131, 248, 255})) << size;
        }
    }
}

TEST(RgbaResample, HalvingAveragesEachTwoByTwoBlockAndTransparencyDoesNotDarkenTheColour) {
    // Per 2 x 2 block: one opaque white pixel and three transparent black ones.
    const auto sparse = picture(32, [](uint32_t x, uint32_t y) {
        return x % 2 == 0 && y % 2 == 0 ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 0};
    });
    const auto out = resample_rgba(sparse.data(), 32, 16);
    EXPECT_EQ(at(out, 16, 0, 0), (Pixel{255, 255, 255, 64}));
    EXPECT_EQ(at(out, 16, 15, 15), (Pixel{255, 255, 255, 64}));

    // The left half red, the right half green: the edge stays on a block boundary.
    const auto halves =
        picture(32, [](uint32_t x, uint32_t) { return x < 16 ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255}; });
    const auto halved = resample_rgba(halves.data(), 32, 16);
    EXPECT_EQ(at(halved, 16, 7, 3), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(halved, 16, 8, 3), (Pixel{0, 255, 0, 255}));
}

TEST(RgbaResample, AFractionalSizeWeighsThePixelsAnOutputPixelPartlyCovers) {
    // 32 -> 20: the output pixel 0 covers source columns 0 and 0.6 of 1.
    const auto columns =
        picture(32, [](uint32_t x, uint32_t) { return x == 0 ? Pixel{200, 0, 0, 255} : Pixel{0, 0, 0, 0}; });
    const auto out = resample_rgba(columns.data(), 32, 20);
    const Pixel first = at(out, 20, 0, 0);
    EXPECT_EQ(first[0], 200) << "the colour of the only opaque pixel";
    EXPECT_EQ(first[3], 159) << "alpha 255 over 1 / 1.6 of the area";
    EXPECT_EQ(at(out, 20, 1, 0)[3], 0);
}

}  // namespace
}  // namespace tavi::platform
