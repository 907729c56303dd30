#pragma once
// The push-to-talk key reader of a desktop session: the desktop's global shortcut where the
// session needs and offers one, the raw key reader otherwise.
//
// In a Wayland session the raw reader (XInput 2 through XWayland) hears only keys that go to X11
// windows, so the key is bound as a global shortcut of the desktop's GlobalShortcuts portal when
// it has one: a press and a release of the shortcut are a press and a release of the key. In an
// X11 session the raw reader stays the path even where the portal exists: it hears the key
// without taking it from the focused application, which a desktop's shortcut may do. Without the
// portal, or when the binding is refused, the raw reader serves as in an X11 session. Which path
// is in use is logged once per switch-on, and again when it changes.
//
// Monitor thread only, as every key reader; interrupt() from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kits/key_reader.h"
#include "kits/shortcuts_portal.h"
#include "platform/language.h"

namespace tavi {

enum class DesktopSession { X11, Wayland };

// A Wayland session: WAYLAND_DISPLAY is set (not empty), or XDG_SESSION_TYPE is "wayland".
DesktopSession desktop_session_of(const std::optional<std::string>& wayland_display,
                                  const std::optional<std::string>& session_type);

// The shortcut's id, the same in every run: the desktop remembers the user's choice by it.
inline constexpr char PUSH_TO_TALK_SHORTCUT_ID[] = "push-to-talk";

// The shortcut's description as the desktop shows it.
std::string push_to_talk_shortcut_description(platform::UiLanguage language);

// A virtual-key code as a trigger of the XDG shortcuts syntax (an xkbcommon keysym name: "v",
// "F8", "Shift_L"); none for the mouse buttons and codes without a key of their own.
std::optional<std::string> shortcut_trigger_of(uint8_t virtual_key);

// The log lines that say which path push-to-talk takes.
inline constexpr char LOG_PTT_PORTAL[] = "push-to-talk: GlobalShortcuts portal";
inline constexpr char LOG_PTT_X11_SESSION[] = "push-to-talk: XInput 2 (X11 session)";
inline constexpr char LOG_PTT_NO_PORTAL[] = "push-to-talk: XInput 2 (no GlobalShortcuts portal)";
inline constexpr char LOG_PTT_REFUSED[] = "push-to-talk: XInput 2 (the desktop refused the shortcut)";

struct PushToTalkKeysSetup {
    DesktopSession session = DesktopSession::X11;
    std::unique_ptr<ShortcutsPortal> portal;                 // opened on the monitor thread
    std::function<std::unique_ptr<KeyReader>()> open_raw;   // called on the monitor thread, once, when needed
    platform::UiLanguage language = platform::UiLanguage::English;
    std::function<void(std::string_view)> log;
};

std::unique_ptr<KeyReader> open_push_to_talk_keys(PushToTalkKeysSetup setup);

}  // namespace tavi
