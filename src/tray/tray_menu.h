#pragma once
// What the tray shows: the tooltip and the menu with its two label sets.

#include <string_view>
#include <vector>

#include "kits/tray_kit.h"
#include "platform/language.h"

namespace tavi {

inline constexpr std::string_view TRAY_OPEN_ID = "tavi.tray.open";
inline constexpr std::string_view TRAY_MUTE_ID = "tavi.tray.mute";
inline constexpr std::string_view TRAY_DEAFEN_ID = "tavi.tray.deafen";
inline constexpr std::string_view TRAY_QUIT_ID = "tavi.tray.quit";
inline constexpr std::string_view TRAY_TOOLTIP = "Tavi";

// Open, separator, mute, deafen, separator, quit, labelled in `language`.
std::vector<TrayMenuEntry> tray_menu(platform::UiLanguage language);

}  // namespace tavi
