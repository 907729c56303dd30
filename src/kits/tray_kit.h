#pragma once
// The tray kit: one notification-area icon with a context menu. Implemented per platform
// (Shell_NotifyIcon on Windows, StatusNotifierItem over D-Bus on Linux); unit tests use fakes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/result.h"

namespace tavi {

// A square picture, `size` pixels a side: size * size * 4 bytes of 8-bit RGBA with straight alpha,
// rows from top to bottom.
struct TrayImage {
    uint32_t size = 0;
    std::vector<uint8_t> rgba;
    bool operator==(const TrayImage&) const = default;
};

// The icon's picture, drawn on request at the edge the notification area shows it at: each size
// is a drawing of its own (a badge's digits stay whole pixels), never another size scaled.
using TrayPicture = std::function<TrayImage(uint32_t size)>;

struct TrayMenuItem {
    std::string id;     // reported to the menu handler when chosen
    std::string label;  // UTF-8
};
struct TrayMenuSeparator {};
using TrayMenuEntry = std::variant<TrayMenuItem, TrayMenuSeparator>;

// What happens on the icon itself. Only the left button is told apart; everything else
// (left press, right and middle buttons, pointer entering, moving or leaving) is Other.
enum class TrayIconEvent { LeftClickReleased, LeftDoubleClick, Other };

// Both called on the main thread, from the event loop.
using TrayMenuHandler = std::function<void(const std::string& item_id)>;
using TrayIconHandler = std::function<void(TrayIconEvent event)>;

struct TrayIconSpec {
    TrayPicture picture;
    std::string tooltip;
    std::vector<TrayMenuEntry> menu;  // in display order; all items enabled, no check marks or icons
    // The menu opens on release of the right button only; a left click never opens it.
};

// The icon while it exists; destroying it removes the icon from the notification area.
// Main thread only.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Replaces the picture and the tooltip; the menu stays.
    virtual void set_picture(const TrayPicture& picture, const std::string& tooltip) = 0;

    // Draws the eye to the icon with `picture`, the attention picture, until clear_attention(): the
    // item's status and attention icon where the notification area has them, else the picture
    // in place of the icon's own. Called again with a new picture while it lasts, it replaces it.
    virtual void show_attention(const TrayPicture& picture) = 0;
    virtual void clear_attention() = 0;

    // Whether a notification area shows the icon now. An icon whose area comes and goes (a tray
    // host that starts later or restarts) says so; the others are shown while they exist.
    virtual bool is_shown() const { return true; }
};

class TrayKit {
public:
    virtual ~TrayKit() = default;

    // The handlers receive every later menu and icon event; installed once, before the loop runs.
    virtual void set_handlers(TrayMenuHandler on_menu, TrayIconHandler on_icon) = 0;

    // Shows the icon, or, where a notification area may appear later, makes one that is shown as
    // soon as one does. Called on the main thread once the loop runs. The error is the kit's own text.
    virtual Result<std::unique_ptr<TrayIcon>> create_tray_icon(const TrayIconSpec& spec) = 0;
};

}  // namespace tavi
