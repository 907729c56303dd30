#pragma once
// The unread badge: a red pill with the count in white, "99+" past 99, drawn in the top right
// corner of the tray picture at each size it is shown at, and on its own as the window's small
// overlay picture. The digits come from a built-in 3 x 5 pixel font, each font pixel a whole
// square of pixels (1 at 16 px, 2 at 32 px, one more per 16 px), so both platforms draw the same
// sharp pixels at every size.

#include <cstdint>
#include <string>
#include <vector>

#include "kits/tray_kit.h"
#include "kits/window_kit.h"
#include "platform/language.h"

namespace tavi {

// The largest count a page may set.
inline constexpr uint32_t MAX_UNREAD_COUNT = 9999;
// Edge of the window's overlay picture, in pixels.
inline constexpr uint32_t OVERLAY_BADGE_SIZE = 16;

// What the badge reads: "" for 0, the number up to 99, "99+" past it.
std::string badge_text(uint32_t count);

// The application's picture at `size` with the badge over it; the plain picture for 0.
TrayImage badged_tray_icon(uint32_t size, uint32_t count);

// The attention picture: the badged tray picture with an amber dot in its bottom right corner,
// shown while a window hidden in the tray asks for attention.
TrayImage attention_tray_icon(uint32_t size, uint32_t count);

// The two above for `count`, drawn at whatever size the tray asks for.
TrayPicture badged_tray_picture(uint32_t count);
TrayPicture attention_tray_picture(uint32_t count);

// The badge alone, OVERLAY_BADGE_SIZE square, transparent around it; all transparent for 0.
std::vector<uint8_t> overlay_badge(uint32_t count);

// "Tavi", or "Tavi — 3 unread" in `language`.
std::string unread_tooltip(platform::UiLanguage language, uint32_t count);

// The window's badge for the count: the overlay picture and its description.
WindowBadge window_badge(platform::UiLanguage language, uint32_t count);

}  // namespace tavi
