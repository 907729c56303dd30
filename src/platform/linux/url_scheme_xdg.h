#pragma once
// The tavi:// handler as a desktop entry in the user's applications folder, made the scheme's
// default handler with xdg-mime.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace tavi::platform {

inline constexpr std::string_view URL_HANDLER_DESKTOP_ENTRY = "tavi-url-handler.desktop";

// The symbolic link to the executable that the entry names instead of an executable path that
// some launcher cannot start: "Tavi/tavi-url-handler" in the data home, the applications
// folder's parent.
inline constexpr std::string_view HANDLER_ALIAS = "tavi-url-handler";
std::string handler_alias_path(const std::string& applications_folder);

// The mimeapps.list files in the order the XDG rules read them: in $XDG_CONFIG_HOME, in each of
// $XDG_CONFIG_DIRS, in $XDG_DATA_HOME/applications and in each of $XDG_DATA_DIRS/applications;
// in each folder the "<desktop>-mimeapps.list" of every desktop named in $XDG_CURRENT_DESKTOP
// (in lower case, in that order) before the plain "mimeapps.list".
std::vector<std::string> mimeapps_list_paths();

// The default application of `mime_type` by the lists' texts, given in the order above: the first
// desktop id on the type's line in "[Default Applications]" that `installed` accepts, in the first
// list that has one.
std::optional<std::string> default_application(std::string_view mime_type, const std::vector<std::string>& lists,
                                               const std::function<bool(std::string_view)>& installed);

// The tavi:// scheme's default handler as the system's lists give it; an id counts as installed
// when an entry of that name lies in $XDG_DATA_HOME/applications or an $XDG_DATA_DIRS one. No
// program is run.
std::optional<std::string> scheme_default_handler();

// Whether the handler is current: the lists name the entry in `applications_folder` as the
// default, its Exec line names this executable (or the alias) and the alias leads to this
// executable. No program is run.
bool url_scheme_entry_is_current(const std::string& executable, const std::string& applications_folder);

// The entry written into `applications_folder` and made the default with xdg-mime; nothing is
// written when it is current.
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
