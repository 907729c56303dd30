#pragma once
// The tray's behaviour: the two handlers the tray kit calls, and the icon made when the event
// loop starts. Every action becomes an AppEvent; nothing here touches the window or the page.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string_view>

#include "kits/app_event.h"
#include "kits/tray_kit.h"
#include "platform/language.h"

namespace tavi {

// Open posts ShowWindow without a link, mute ToggleMute, deafen ToggleDeafen, quit Quit; any
// other id does nothing.
void on_tray_menu_event(EventLoopProxy& proxy, std::string_view item_id);

// A left click (on release) or a left double click posts ShowWindow without a link.
void on_tray_icon_event(EventLoopProxy& proxy, TrayIconEvent event);

// Hands the kit both handlers, each holding a copy of the proxy. Before the loop runs.
void install_tray_handlers(TrayKit& kit, ProxyRef proxy);

// The icon with the application's picture, the tooltip and the menu in `language`; null,
// silently, when the icon cannot be made.
std::unique_ptr<TrayIcon> create_tray(TrayKit& kit, platform::UiLanguage language);

// Gives the icon the application's picture with the unread badge and the tooltip for `count`.
void show_unread_count(TrayIcon& icon, platform::UiLanguage language, uint32_t count);

// Has the icon ask for attention with the attention picture for `count`.
void show_attention(TrayIcon& icon, uint32_t count);

}  // namespace tavi
