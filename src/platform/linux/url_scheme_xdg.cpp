#include "platform/linux/url_scheme_xdg.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "common/text.h"
#include "common/url_scheme.h"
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

bool entry_is_current(const std::string& executable, const std::string& alias, const std::string& entry_path,
                      const ProcessRunner& run) {
    const auto query = run(std::string(XDG_MIME), {"query", "default", scheme_mime_type()});
    if (!query || text::trim(text::utf8_lossy(query->out)) != URL_HANDLER_DESKTOP_ENTRY) return false;
    const auto entry = read_file(entry_path);
    if (!entry) return false;
    const std::string program = handler_program(executable, alias);
    const auto exec = exec_line_of(*entry);
    if (!exec || *exec != desktop_entry_exec_line(program)) return false;
    return program == executable || link_target(alias) == executable;
}

// The user's applications folder: applications/ in the XDG data home.
std::optional<std::string> user_applications_folder() {
    const auto data = xdg_base_folder("XDG_DATA_HOME", ".local/share");
    if (!data) return std::nullopt;
    return join_path(*data, "applications");
}

}  // namespace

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
           "MimeType=" + scheme_mime_type() + ";\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

void register_url_scheme_with_xdg(const std::string& executable, const std::string& applications_folder,
                                  const ProcessRunner& run) {
    const std::string entry_path = join_path(applications_folder, URL_HANDLER_DESKTOP_ENTRY);
    const std::string alias = handler_alias_path(applications_folder);
    if (entry_is_current(executable, alias, entry_path, run)) return;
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
