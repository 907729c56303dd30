#pragma once
// The unread badge: a red pill with the count in white, "99+" past 99, drawn in the top right
// corner of the 32 x 32 tray picture, and on its own as the window's small overlay picture.
// The digits come from a built-in 3 x 5 pixel font, so both platforms draw the same pixels.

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

// The tray picture with the badge over it; the picture unchanged for 0.
TrayIconPixels badged_tray_icon(const TrayIconPixels& picture, uint32_t count);

// The attention picture: the badged tray picture with an amber dot in its bottom right corner,
// shown while a window hidden in the tray asks for attention.
TrayIconPixels attention_tray_icon(const TrayIconPixels& picture, uint32_t count);

// The badge alone, OVERLAY_BADGE_SIZE square, transparent around it; all transparent for 0.
std::vector<uint8_t> overlay_badge(uint32_t count);

// "Tavi", or "Tavi — 3 unread" in `language`.
std::string unread_tooltip(platform::UiLanguage language, uint32_t count);

// The window's badge for the count: the overlay picture and its description.
WindowBadge window_badge(platform::UiLanguage language, uint32_t count);

}  // namespace tavi
