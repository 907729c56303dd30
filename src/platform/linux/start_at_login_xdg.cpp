/*
 * Turns starting at login on or off by writing or deleting one desktop entry, and reads that entry
 * back to tell which holds. The file on disk is the only state: nothing is cached, so a change
 * made by the desktop shows at the next call. Writing quotes the program path and then escapes the
 * value; reading undoes the two in reverse order. A path goes through the refusal check before an
 * entry is written for it.
 */
#include "platform/linux/start_at_login_xdg.h"

#include "common/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/linux/desktop_id.h"
#include "platform/linux/url_scheme_xdg.h"
#include "platform/linux/xdg_base_folder.h"
#include "platform/start_at_login.h"

namespace tavi::platform {
namespace {

// The first matching line wins, whatever section it is in. The key must open the line and be
// followed directly by "=", so "Exec" does not match "TryExec=...". The result is a view, so the
// entry's text must outlive it.
std::optional<std::string_view> value_of(std::string_view entry, std::string_view key) {
    for (std::string_view line : text::split(entry, '\n')) {
        line = text::trim_trailing(line, '\r');
        if (line.starts_with(key) && line.substr(key.size()).starts_with("=")) return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

// The string-value escapes of the desktop-entry format undone.
std::string unescape_entry_value(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 's': out.push_back(' '); break;
            // Covers the doubled backslash, which becomes one; an unknown escape just loses its
            // backslash.
            default: out.push_back(value[i]);
        }
    }
    return out;
}

// The first argument of an Exec command, by the quoting rules: a double-quoted one with its
// backslash escapes, or the text up to the first space; "%%" reads as "%".
std::string first_exec_argument(std::string_view command) {
    std::string out;
    size_t i = 0;
    const bool quoted = !command.empty() && command.front() == '"';
    if (quoted) ++i;
    for (; i < command.size(); ++i) {
        const char c = command[i];
        if (quoted && c == '"') break;
        if (!quoted && c == ' ') break;
        // Taking the escaped character here keeps an escaped quote from ending the argument at the
        // check above.
        if (quoted && c == '\\' && i + 1 < command.size()) {
            out.push_back(command[++i]);
            continue;
        }
        if (c == '%' && i + 1 < command.size() && command[i + 1] == '%') ++i;
        out.push_back(c);
    }
    return out;
}

std::optional<std::string> read_entry() {
    const auto path = autostart_entry_path();
    if (!path) return std::nullopt;
    auto entry = read_file(*path);
    if (!entry) return std::nullopt;
    return std::move(*entry);
}

Status write_entry(const std::string& executable) {
    const auto path = autostart_entry_path();
    if (!path) return failure("no home folder");
    if (auto folder = parent_folder(*path); !folder || !create_folders(*folder)) return failure("no autostart folder");
    // Replaced whole, so that a session starting meanwhile never reads half an entry.
    return write_file_replacing(*path, autostart_entry_text(executable));
}

}  // namespace

std::optional<std::string> autostart_entry_path() {
    const auto config = xdg_base_folder("XDG_CONFIG_HOME", ".config");
    if (!config) return std::nullopt;
    return join_path(join_path(*config, "autostart"), std::string(DESKTOP_ID) + ".desktop");
}

std::string autostart_entry_text(std::string_view executable) {
    // Exec holds a command line, so the path is quoted as an argument first: /opt/my app/tavi
    // becomes "/opt/my app/tavi" before the option is added. TryExec holds a bare path and gets
    // only the value escapes.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tavi\n"
           "Comment=Voice and screen-sharing chat, started hidden in the tray\n"
           "Exec=" +
           escape_entry_value(exec_argument(executable) + " " + std::string(START_HIDDEN_OPTION)) +
           "\n"
           "TryExec=" +
           escape_entry_value(executable) +
           "\n"
           "Icon=tavi\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> autostart_entry_program(std::string_view entry) {
    const auto exec = value_of(entry, "Exec");
    if (!exec) return std::nullopt;
    // Value escapes were applied last, so they go first. For a\b the line holds "a\\\\b";
    // unescaping gives "a\\b", and unquoting gives a\b.
    return first_exec_argument(unescape_entry_value(*exec));
}

bool autostart_entry_switched_off(std::string_view entry) {
    const auto hidden = value_of(entry, "Hidden");
    const auto enabled = value_of(entry, "X-GNOME-Autostart-enabled");
    // A missing key counts as switched on, as does any value other than these exact lower-case
    // words.
    return (hidden && text::trim(*hidden) == "true") || (enabled && text::trim(*enabled) == "false");
}

std::optional<std::string> autostart_refusal(std::string_view executable) {
    if (!text::is_valid_utf8(executable)) return "the autostart readers refuse a program path that is not UTF-8";
    for (const char c : executable) {
        const auto byte = static_cast<unsigned char>(c);
        // The unsigned byte matters: where char is signed, the bytes of non-ASCII text are
        // negative and would pass for control characters.
        if (byte < 0x20 || byte == 0x7F) return "the autostart readers refuse a program path with a control character";
        if (std::string_view(AUTOSTART_REFUSED_CHARACTERS).find(c) != std::string_view::npos) {
            return std::string("the autostart readers refuse a program path with ") + c + " in it";
        }
    }
    return std::nullopt;
}

bool starts_at_login(const ProcessRunner&) {
    const auto entry = read_entry();
    return entry && !autostart_entry_switched_off(*entry);
}

Result<bool> set_start_at_login(bool on, const std::string& executable, const ProcessRunner& run) {
    if (on) {
        // A refusal returns before anything is written, so an earlier entry stays as it was.
        if (auto refused = autostart_refusal(executable)) return failure(*refused);
        (void)write_entry(executable);
    } else if (const auto path = autostart_entry_path()) {
        (void)remove_file(*path);
    }
    // Write and removal results are dropped above; the entry as it now reads is the answer. A
    // failed first write thus comes back as false, not as a failure.
    return starts_at_login(run);
}

void correct_start_at_login(const std::string& executable, const ProcessRunner&) {
    const auto entry = read_entry();
    // A rewrite would put back the enabled line and undo the user's switching off.
    if (!entry || autostart_entry_switched_off(*entry)) return;
    const auto program = autostart_entry_program(*entry);
    // Only an entry whose program is gone is repointed; one naming another copy that still exists
    // is left alone.
    if (!program || *program == executable || file_kind(*program) != FileKind::Missing) return;
    if (autostart_refusal(executable)) return;
    (void)write_entry(executable);
}

}  // namespace tavi::platform
