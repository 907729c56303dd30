#pragma once
// The tavi:// handler as a desktop entry in the user's applications folder, made the scheme's
// default handler with xdg-mime.

#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace tavi::platform {

inline constexpr std::string_view URL_HANDLER_DESKTOP_ENTRY = "tavi-url-handler.desktop";

// $XDG_DATA_HOME/applications when XDG_DATA_HOME is absolute, else ~/.local/share/applications;
// none without HOME.
std::optional<std::string> user_applications_folder();

// The entry written into `applications_folder` and made the default; nothing is written when
// xdg-mime already names the entry and the entry's Exec line is this executable's.
void register_url_scheme_with_xdg(const std::string& executable, const std::string& applications_folder,
                                  const ProcessRunner& run);

// The desktop entry's Exec line: the executable quoted by the desktop-entry rules, "--", "%u".
std::string desktop_entry_exec_line(std::string_view executable);

// The whole desktop entry.
std::string desktop_entry_text(std::string_view executable);

}  // namespace tavi::platform
