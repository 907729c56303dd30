#include "platform/linux/url_scheme_xdg.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "common/text.h"
#include "common/url_scheme.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/linux/xdg_base_folder.h"
#include "platform/url_scheme_handler.h"

namespace tavi::platform {
namespace {

constexpr std::string_view XDG_MIME = "xdg-mime";
std::string scheme_mime_type() { return "x-scheme-handler/" + std::string(URL_SCHEME); }

// The characters that the desktop-entry quoting rules reserve: an argument holding one is quoted.
// Control characters are quoted as well, which the rules allow for any argument.
bool needs_quoting(std::string_view argument) {
    constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";
    if (argument.empty()) return true;
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (RESERVED.find(c) != std::string_view::npos || byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

std::string exec_argument(std::string_view argument) {
    const bool quoted = needs_quoting(argument);
    std::string written = quoted ? "\"" : "";
    for (const char c : argument) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) written.push_back('\\');
        if (c == '%') written.push_back('%');
        written.push_back(c);
    }
    if (quoted) written.push_back('"');
    return written;
}

namespace {

// Whether every launcher starts a program at `path` named as it is in the Exec line. Two that are
// in use do not follow the rules: xdg-open's generic mode takes the first white-space separated
// word of the line as the program (no unquoting, word splitting and globbing on top), and gio
// checks that the program exists before it turns "%%" back into "%". So only a path of letters,
// digits, non-ASCII text and a few plain punctuation marks is named directly.
bool plain_for_every_launcher(std::string_view path) {
    constexpr std::string_view PLAIN_PUNCTUATION = "/._+-,=:@";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && byte < 0x80 && PLAIN_PUNCTUATION.find(c) == std::string_view::npos) return false;
    }
    return !path.empty();
}

}  // namespace

std::string escape_entry_value(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '\t': escaped += "\\t"; break;
            default: escaped.push_back(c);
        }
    }
    return escaped;
}

namespace {

std::optional<std::string_view> exec_line_of(std::string_view entry) {
    for (std::string_view line : text::split(entry, '\n')) {
        line = text::trim_trailing(line, '\r');
        if (line.starts_with("Exec=")) return line;
    }
    return std::nullopt;
}

// The link's target, or none when `path` is no symbolic link.
std::optional<std::string> link_target(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<size_t>(length));
    return target;
}

// A new symbolic link renamed over the old one, so that the alias names some executable at every
// instant.
Status point_alias_at(const std::string& alias, const std::string& executable) {
    if (auto folder = parent_folder(alias); !folder || !create_folders(*folder)) {
        return failure("no folder for " + alias);
    }
    const std::string temporary = alias + "." + std::to_string(process_id()) + ".tmp";
    (void)remove_file(temporary);  // usually absent; one in the way makes symlink fail below
    if (::symlink(executable.c_str(), temporary.c_str()) != 0) return failure(system_error_text(errno));
    auto renamed = rename_replacing(temporary, alias);
    if (!renamed) (void)remove_file(temporary);  // the rename's failure is what is reported
    return renamed;
}

// The program the entry names: the executable itself when every launcher can start it by that
// name, else the alias (a symbolic link to it), unless the alias's own path is no plainer.
std::string handler_program(const std::string& executable, const std::string& alias) {
    if (plain_for_every_launcher(executable) || !plain_for_every_launcher(alias)) return executable;
    return alias;
}

bool entry_is_current(const std::string& executable, const std::string& alias, const std::string& entry_path) {
    if (scheme_default_handler() != URL_HANDLER_DESKTOP_ENTRY) return false;
    const auto entry = read_file(entry_path);
    if (!entry) return false;
    const std::string program = handler_program(executable, alias);
    const auto exec = exec_line_of(*entry);
    if (!exec || *exec != desktop_entry_exec_line(program)) return false;
    return program == executable || link_target(alias) == executable;
}

}  // namespace

namespace {

constexpr std::string_view MIMEAPPS_LIST = "mimeapps.list";
constexpr std::string_view DEFAULTS_SECTION = "[Default Applications]";

// The desktops of $XDG_CURRENT_DESKTOP, in lower case, as the lists' file names spell them.
std::vector<std::string> current_desktops() {
    std::vector<std::string> desktops;
    if (const auto value = get_env("XDG_CURRENT_DESKTOP")) {
        for (std::string_view desktop : text::split(*value, ':')) {
            if (!desktop.empty()) desktops.push_back(text::ascii_lower(desktop));
        }
    }
    return desktops;
}

std::vector<std::string> application_folders() {
    std::vector<std::string> folders;
    if (auto home = xdg_base_folder("XDG_DATA_HOME", ".local/share"))
        folders.push_back(join_path(*home, "applications"));
    for (const std::string& data : xdg_base_folder_list("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/")) {
        folders.push_back(join_path(data, "applications"));
    }
    return folders;
}

// The desktop ids on the type's line of the defaults section of one list.
std::vector<std::string_view> defaults_of(std::string_view mime_type, std::string_view list) {
    bool in_defaults = false;
    for (std::string_view line : text::split(list, '\n')) {
        line = text::trim(text::trim_trailing(line, '\r'));
        if (line.starts_with('[')) {
            in_defaults = line == DEFAULTS_SECTION;
            continue;
        }
        const size_t equals = line.find('=');
        if (!in_defaults || equals == std::string_view::npos || text::trim(line.substr(0, equals)) != mime_type)
            continue;
        std::vector<std::string_view> ids;
        for (std::string_view id : text::split(line.substr(equals + 1), ';')) {
            if (id = text::trim(id); !id.empty()) ids.push_back(id);
        }
        return ids;
    }
    return {};
}

}  // namespace

std::vector<std::string> mimeapps_list_paths() {
    std::vector<std::string> folders;
    if (auto config = xdg_base_folder("XDG_CONFIG_HOME", ".config")) folders.push_back(*config);
    for (const std::string& config : xdg_base_folder_list("XDG_CONFIG_DIRS", "/etc/xdg")) folders.push_back(config);
    for (const std::string& applications : application_folders()) folders.push_back(applications);
    const std::vector<std::string> desktops = current_desktops();
    std::vector<std::string> paths;
    for (const std::string& folder : folders) {
        for (const std::string& desktop : desktops)
            paths.push_back(join_path(folder, desktop + "-" + std::string(MIMEAPPS_LIST)));
        paths.push_back(join_path(folder, MIMEAPPS_LIST));
    }
    return paths;
}

std::optional<std::string> default_application(std::string_view mime_type, const std::vector<std::string>& lists,
                                               const std::function<bool(std::string_view)>& installed) {
    for (const std::string& list : lists) {
        for (std::string_view id : defaults_of(mime_type, list)) {
            if (installed(id)) return std::string(id);
        }
    }
    return std::nullopt;
}

std::optional<std::string> scheme_default_handler() {
    std::vector<std::string> lists;
    for (const std::string& path : mimeapps_list_paths()) {
        if (auto list = read_file(path)) lists.push_back(std::move(*list));
    }
    const std::vector<std::string> folders = application_folders();
    return default_application(scheme_mime_type(), lists, [&folders](std::string_view id) {
        for (const std::string& folder : folders) {
            const FileKind kind = file_kind(join_path(folder, id));
            if (kind == FileKind::Regular || kind == FileKind::Link) return true;
        }
        return false;
    });
}

bool url_scheme_entry_is_current(const std::string& executable, const std::string& applications_folder) {
    return entry_is_current(executable, handler_alias_path(applications_folder),
                            join_path(applications_folder, URL_HANDLER_DESKTOP_ENTRY));
}

namespace {

// The user's applications folder: applications/ in the XDG data home.
std::optional<std::string> user_applications_folder() {
    const auto data = xdg_base_folder("XDG_DATA_HOME", ".local/share");
    if (!data) return std::nullopt;
    return join_path(*data, "applications");
}

}  // namespace

bool url_scheme_handler_is_current(const std::string& executable) {
    const auto folder = user_applications_folder();
    return folder && url_scheme_entry_is_current(executable, *folder);
}

std::string handler_alias_path(const std::string& applications_folder) {
    const std::string data_home = parent_folder(applications_folder).value_or(applications_folder);
    return join_path(join_path(data_home, "Tavi"), HANDLER_ALIAS);
}

std::string desktop_entry_exec_line(std::string_view program) {
    return "Exec=" + escape_entry_value(exec_argument(program) + " -- %u");
}

std::string desktop_entry_text(std::string_view executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tavi\n" +
           desktop_entry_exec_line(executable) +
           "\n"
           "MimeType=" +
           scheme_mime_type() +
           ";\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

void register_url_scheme_with_xdg(const std::string& executable, const std::string& applications_folder,
                                  const ProcessRunner& run) {
    const std::string entry_path = join_path(applications_folder, URL_HANDLER_DESKTOP_ENTRY);
    const std::string alias = handler_alias_path(applications_folder);
    if (entry_is_current(executable, alias, entry_path)) return;
    std::string program = handler_program(executable, alias);
    if (program == alias && !point_alias_at(alias, executable)) program = executable;
    if (!create_folders(applications_folder)) return;
    // Replaced whole, so that a launcher never reads half an entry.
    if (!write_file_replacing(entry_path, desktop_entry_text(program))) return;
    // Registration is best effort: without it, links go to whatever handler the system has.
    (void)run(std::string(XDG_MIME), {"default", std::string(URL_HANDLER_DESKTOP_ENTRY), scheme_mime_type()});
}

void register_url_scheme_handler(const std::string& executable, const ProcessRunner& run) {
    if (const auto folder = user_applications_folder()) register_url_scheme_with_xdg(executable, *folder, run);
}

void remove_url_scheme_from_xdg(const std::string& executable, const std::string& applications_folder) {
    const std::string entry_path = join_path(applications_folder, URL_HANDLER_DESKTOP_ENTRY);
    const std::string alias = handler_alias_path(applications_folder);
    const bool alias_leads_here = link_target(alias) == executable;
    const auto entry = read_file(entry_path);
    if (!entry) return;
    const auto exec = exec_line_of(*entry);
    const bool names_executable = exec && *exec == desktop_entry_exec_line(executable);
    const bool names_alias = exec && alias_leads_here && *exec == desktop_entry_exec_line(alias);
    if (!names_executable && !names_alias) return;
    (void)remove_file(entry_path);
    if (alias_leads_here) (void)remove_file(alias);
}

void remove_url_scheme_handler(const std::string& executable, const ProcessRunner&) {
    if (const auto folder = user_applications_folder()) remove_url_scheme_from_xdg(executable, *folder);
}

}  // namespace tavi::platform
