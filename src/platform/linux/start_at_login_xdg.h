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

// The whole entry, starting `executable` with "--hidden".
std::string autostart_entry_text(std::string_view executable);

// The program an entry's Exec line starts, its quoting undone; none without an Exec line.
std::optional<std::string> autostart_entry_program(std::string_view entry);

// Whether the entry is switched off the way desktops do it ("Hidden=true").
bool autostart_entry_hidden(std::string_view entry);

}  // namespace tavi::platform
