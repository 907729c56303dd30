#include "tray/tray_menu.h"

#include <string>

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

}  // namespace tavi
