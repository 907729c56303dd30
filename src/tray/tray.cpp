#include "tray/tray.h"

#include <string>
#include <utility>

#include "tray/badge.h"
#include "tray/tray_menu.h"

namespace tavi {

void on_tray_menu_event(EventLoopProxy& proxy, std::string_view item_id) {
    if (item_id == TRAY_OPEN_ID) {
        proxy.post_app_event(ShowWindow{});
    } else if (item_id == TRAY_MUTE_ID) {
        proxy.post_app_event(ToggleMute{});
    } else if (item_id == TRAY_DEAFEN_ID) {
        proxy.post_app_event(ToggleDeafen{});
    } else if (item_id == TRAY_QUIT_ID) {
        proxy.post_app_event(Quit{});
    }
}

void on_tray_icon_event(EventLoopProxy& proxy, TrayIconEvent event) {
    switch (event) {
        case TrayIconEvent::LeftClickReleased:
        case TrayIconEvent::LeftDoubleClick: proxy.post_app_event(ShowWindow{}); return;
        case TrayIconEvent::Other: return;
    }
}

void install_tray_handlers(TrayKit& kit, ProxyRef proxy) {
    kit.set_handlers([proxy](const std::string& item_id) { on_tray_menu_event(*proxy, item_id); },
                     [proxy](TrayIconEvent event) { on_tray_icon_event(*proxy, event); });
}

std::unique_ptr<TrayIcon> create_tray(TrayKit& kit, platform::UiLanguage language) {
    TrayIconSpec spec;
    spec.picture = badged_tray_picture(0);
    spec.tooltip = std::string(TRAY_TOOLTIP);
    spec.menu = tray_menu(language);
    auto icon = kit.create_tray_icon(spec);
    if (!icon) return nullptr;
    return std::move(*icon);
}

void show_unread_count(TrayIcon& icon, platform::UiLanguage language, uint32_t count) {
    icon.set_picture(badged_tray_picture(count), unread_tooltip(language, count));
}

void show_attention(TrayIcon& icon, uint32_t count) { icon.show_attention(attention_tray_picture(count)); }

}  // namespace tavi
