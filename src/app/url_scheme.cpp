#include "app/url_scheme.h"

#include "app/state_file.h"
#include "common/text.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/url_scheme.h"

namespace tavi {
namespace {

constexpr std::string_view REG = "reg.exe";
constexpr std::string_view SCHEME_KEY = "HKCU\\Software\\Classes\\tavi";
constexpr std::string_view ICON_KEY = "HKCU\\Software\\Classes\\tavi\\DefaultIcon";
constexpr std::string_view COMMAND_KEY = "HKCU\\Software\\Classes\\tavi\\shell\\open\\command";

constexpr std::string_view XDG_MIME = "xdg-mime";
constexpr std::string_view SCHEME_MIME_TYPE = "x-scheme-handler/tavi";

// A desktop entry's Exec argument: double quotes, with the four characters the quoting rules
// reserve escaped, and "%" doubled so it is not read as a field code.
std::string quote_exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        // Example: /opt/$a/50% becomes "/opt/\$a/50%%", with the surrounding quotes part of the
        // result.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// The string-value escapes of the desktop-entry file format, applied to a whole value.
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

// Returns the first line that begins with exactly "Exec=", without a trailing carriage return. The
// view points into `entry`, which has to outlive it.
std::optional<std::string_view> exec_line_of(std::string_view entry) {
    for (std::string_view line : text::split(entry, '\n')) {
        line = text::trim_trailing(line, '\r');
        if (line.starts_with("Exec=")) return line;
    }
    return std::nullopt;
}

// True only when xdg-mime names our entry and the file's Exec line matches this executable. After
// the executable moved, the first still holds but the second fails. A failed query or read also
// gives false, which leads to a fresh registration.
bool xdg_entry_is_current(const std::string& executable, const std::string& entry_path, const ProcessRunner& run) {
    const auto query = run(std::string(XDG_MIME), {"query", "default", std::string(SCHEME_MIME_TYPE)});
    // The program's output ends in a line break, so it is trimmed before the comparison.
    if (!query || text::trim(text::utf8_lossy(query->out)) != URL_HANDLER_DESKTOP_ENTRY) return false;
    const auto entry = platform::read_file(entry_path);
    if (!entry) return false;
    const auto exec = exec_line_of(*entry);
    return exec && *exec == desktop_entry_exec_line(executable);
}

}  // namespace

ProcessRunner system_process_runner() {
    return [](const std::string& program, const std::vector<std::string>& arguments) {
        return platform::run_and_capture(program, arguments, platform::ConsoleWindow::Hidden);
    };
}

// For C:\Tavi\tavi.exe this gives "C:\Tavi\tavi.exe" -- "%1", quotes included. The path needs no
// escaping, since a Windows file name cannot hold a double quote.
std::string registry_command_text(std::string_view executable) {
    return "\"" + std::string(executable) + "\" -- \"%1\"";
}

std::string desktop_entry_exec_line(std::string_view executable) {
    // Two layers, in this order: argument quoting first, then the escapes of the file format,
    // because a reader undoes them in reverse. A '$' in the path becomes \$ and then \\$ in the
    // file. "%u" is added after the quoting, which would otherwise double its percent sign and
    // turn the field code into plain text.
    return "Exec=" + escape_entry_value(quote_exec_argument(executable) + " -- %u");
}

std::string desktop_entry_text(std::string_view executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tavi\n" +
           desktop_entry_exec_line(executable) +
           "\n"
           "MimeType=x-scheme-handler/tavi;\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

// Only the command value is queried, and it is written last: a run cut short before that point
// leaves it missing or outdated, so the next start writes all four values again.
void register_url_scheme_in_registry(const std::string& executable, const ProcessRunner& run) {
    const std::string command = registry_command_text(executable);
    // ",0" selects the first icon in the executable.
    const std::string icon = executable + ",0";
    const std::string reg(REG);
    const auto query = run(reg, {"query", std::string(COMMAND_KEY), "/ve"});
    // Searches within the output because reg.exe prints the key, value name and type around the
    // data. A failed query, as on a first start, falls through to the writes.
    if (query && text::utf8_lossy(query->out).find(command) != std::string::npos) return;
    (void)run(reg, {"add", std::string(SCHEME_KEY), "/ve", "/d", "URL:Tavi Protocol", "/f"});
    (void)run(reg, {"add", std::string(SCHEME_KEY), "/v", "URL Protocol", "/d", "", "/f"});
    (void)run(reg, {"add", std::string(ICON_KEY), "/ve", "/d", icon, "/f"});
    (void)run(reg, {"add", std::string(COMMAND_KEY), "/ve", "/d", command, "/f"});
}

void register_url_scheme_with_xdg(const std::string& executable, const std::string& applications_folder,
                                  const ProcessRunner& run) {
    const std::string entry_path = platform::join_path(applications_folder, URL_HANDLER_DESKTOP_ENTRY);
    if (xdg_entry_is_current(executable, entry_path, run)) return;
    if (!platform::create_folders(applications_folder)) return;
    // The entry has to be on disk before xdg-mime is told to make it the default; if writing
    // fails, the earlier default stays.
    if (!write_file_replacing(entry_path, desktop_entry_text(executable))) return;
    (void)run(std::string(XDG_MIME), {"default", std::string(URL_HANDLER_DESKTOP_ENTRY), std::string(SCHEME_MIME_TYPE)});
}

void register_url_scheme() {
    register_url_scheme(system_process_runner());
}

void register_url_scheme(const ProcessRunner& run) {
    // Without a known path there is no command to register, so nothing is touched.
    const auto executable = platform::executable_path();
    if (!executable) return;
    switch (platform::url_scheme_store()) {
        case platform::UrlSchemeStore::WindowsRegistry:
            register_url_scheme_in_registry(*executable, run);
            return;
        case platform::UrlSchemeStore::FreedesktopMime:
            if (const auto folder = platform::user_applications_folder()) {
                register_url_scheme_with_xdg(*executable, *folder, run);
            }
            return;
    }
}

}  // namespace tavi
