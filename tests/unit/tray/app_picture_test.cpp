#include "tray/app_picture.h"

#include <gtest/gtest.h>

#include "release_pictures.h"

namespace tavi {
namespace {

// The client draws the tray's and the window's picture itself; the release tool draws the
// package's and the executable's icons. Both read one description and must give the same pixels.
TEST(AppPicture, IsTheReleaseToolsDrawingAtEverySizeBothMake) {
    for (const auto& drawing : release_pictures::DRAWINGS) {
        const TrayImage drawn = app_picture(drawing.size);
        EXPECT_EQ(drawn.size, drawing.size);
        EXPECT_EQ(drawn.rgba, drawing.rgba) << drawing.size << " px";
    }
}

}  // namespace
}  // namespace tavi
