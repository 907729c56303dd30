#include "tray/tray_menu.h"

#include <algorithm>
#include <string>

#include "embedded_assets.h"

namespace tavi {
namespace {

struct Labels {
    std::string_view open, mute, deafen, quit;
};

constexpr Labels ENGLISH{"Open Tavi", "Mute / Unmute", "Deafen / Undeafen", "Quit Tavi"};
constexpr Labels RUSSIAN{"Открыть Tavi", "Микрофон", "Звук", "Выйти из Tavi"};

TrayMenuEntry item(std::string_view id, std::string_view label) {
    return TrayMenuItem{std::string(id), std::string(label)};
}

}  // namespace

std::vector<TrayMenuEntry> tray_menu(platform::UiLanguage language) {
    const Labels& labels = language == platform::UiLanguage::Russian ? RUSSIAN : ENGLISH;
    return {
        item(TRAY_OPEN_ID, labels.open),     TrayMenuSeparator{}, item(TRAY_MUTE_ID, labels.mute),
        item(TRAY_DEAFEN_ID, labels.deafen), TrayMenuSeparator{}, item(TRAY_QUIT_ID, labels.quit),
    };
}

std::optional<TrayIconPixels> tray_icon_pixels() {
    TrayIconPixels pixels{};
    if (assets::tray_icon_rgba.size() != pixels.size()) return std::nullopt;
    std::copy(assets::tray_icon_rgba.begin(), assets::tray_icon_rgba.end(), pixels.begin());
    return pixels;
}

}  // namespace tavi
