#pragma once
// The autostart entry of the XDG autostart rules: a desktop entry in the user's autostart folder
// that session managers start at login.

#include <optional>
#include <string>
#include <string_view>

namespace tavi::platform {

// $XDG_CONFIG_HOME/autostart/<desktop id>.desktop when XDG_CONFIG_HOME is absolute, else under
// ~/.config; none without HOME.
std::optional<std::string> autostart_entry_path();

// The whole entry, starting `executable` with "--hidden"; TryExec names it too, so that desktops
// pass over an entry whose program was removed.
std::string autostart_entry_text(std::string_view executable);

// The program an entry's Exec line starts, its quoting undone; none without an Exec line.
std::optional<std::string> autostart_entry_program(std::string_view entry);

// Whether the entry is switched off the way desktops do it ("Hidden=true", or GNOME's
// "X-GNOME-Autostart-enabled=false").
bool autostart_entry_switched_off(std::string_view entry);

// Characters that one of the readers of autostart entries cannot take in the program's path,
// however the Exec line quotes them: GLib's reader refuses "%" (it looks for the program before it
// reads "%%" as "%"), and systemd-xdg-autostart-generator writes no unit, or one systemd will not
// start, for a quote, a backslash, "$" or "`" (and for control characters and text that is not
// UTF-8).
inline constexpr std::string_view AUTOSTART_REFUSED_CHARACTERS = "%\\\"'$`";

// Why no entry can start `executable` exactly, worded for the log; none when one can.
std::optional<std::string> autostart_refusal(std::string_view executable);

}  // namespace tavi::platform
