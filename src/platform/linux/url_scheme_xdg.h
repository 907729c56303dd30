#pragma once
// The tavi:// handler as a desktop entry in the user's applications folder, made the scheme's
// default handler with xdg-mime.

#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace tavi::platform {

inline constexpr std::string_view URL_HANDLER_DESKTOP_ENTRY = "tavi-url-handler.desktop";

// The symbolic link to the executable that the entry names instead of an executable path that
// some launcher cannot start: "Tavi/tavi-url-handler" in the data home, the applications
// folder's parent.
inline constexpr std::string_view HANDLER_ALIAS = "tavi-url-handler";
std::string handler_alias_path(const std::string& applications_folder);

// The entry written into `applications_folder` and made the default; nothing is written when
// xdg-mime already names the entry, the entry's Exec line names this executable (or the alias)
// and the alias leads to this executable.
void register_url_scheme_with_xdg(const std::string& executable, const std::string& applications_folder,
                                  const ProcessRunner& run);

// Removes the entry in `applications_folder`, and the alias, when they lead to `executable`. The
// default in mimeapps.list is left: it names an entry that no longer exists, which every lookup
// passes over for the next handler.
void remove_url_scheme_from_xdg(const std::string& executable, const std::string& applications_folder);

// One Exec argument by the desktop-entry quoting rules: as it is when it needs no quoting, else
// in double quotes with ", `, $ and \ escaped by a backslash; "%" doubled either way, so that it
// is not read as a field code.
std::string exec_argument(std::string_view argument);

// The string-value escapes of the desktop-entry file format, applied to a whole value.
std::string escape_entry_value(std::string_view value);

// The desktop entry's Exec line: the program by the desktop-entry quoting rules, "--", "%u".
std::string desktop_entry_exec_line(std::string_view program);

// The whole desktop entry.
std::string desktop_entry_text(std::string_view program);

}  // namespace tavi::platform
