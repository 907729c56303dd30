#pragma once
// The application's picture drawn at any size, from the description the release's icons are drawn
// from (tools/tavi_release/picture.py, compiled in by the build): a slate square with round-cut
// corners and a top-to-bottom gradient, a blue ring and a light dot, each edge anti-aliased by
// supersampling the design scaled to the size. The drawing is pixel for pixel the release tool's.

#include <cstdint>
#include <vector>

#include "kits/tray_kit.h"

namespace tavi {

// The picture at `size` x `size` pixels (at least 1).
TrayImage app_picture(uint32_t size);

// The window's icon: the picture at the sizes docks, panels and window switchers ask for, 64 px
// first (what a kit that takes one icon uses).
std::vector<TrayImage> window_icon();

}  // namespace tavi
