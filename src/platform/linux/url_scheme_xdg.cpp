#include "platform/linux/url_scheme_xdg.h"

#include "common/text.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/url_scheme_handler.h"

namespace tavi::platform {
namespace {

constexpr std::string_view XDG_MIME = "xdg-mime";
constexpr std::string_view SCHEME_MIME_TYPE = "x-scheme-handler/tavi";

// A desktop entry's Exec argument: double quotes, with the four characters the quoting rules
// reserve escaped, and "%" doubled so it is not read as a field code.
std::string quote_exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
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

std::optional<std::string_view> exec_line_of(std::string_view entry) {
    for (std::string_view line : text::split(entry, '\n')) {
        line = text::trim_trailing(line, '\r');
        if (line.starts_with("Exec=")) return line;
    }
    return std::nullopt;
}

bool entry_is_current(const std::string& executable, const std::string& entry_path, const ProcessRunner& run) {
    const auto query = run(std::string(XDG_MIME), {"query", "default", std::string(SCHEME_MIME_TYPE)});
    if (!query || text::trim(text::utf8_lossy(query->out)) != URL_HANDLER_DESKTOP_ENTRY) return false;
    const auto entry = read_file(entry_path);
    if (!entry) return false;
    const auto exec = exec_line_of(*entry);
    return exec && *exec == desktop_entry_exec_line(executable);
}

// A temporary file beside the entry renamed over it, so that a launcher never reads half an
// entry; the process id keeps two starts at the same moment off each other's file.
Status write_entry(const std::string& path, std::string_view content) {
    const std::string temporary = path + "." + std::to_string(process_id()) + ".tmp";
    auto done = write_file(temporary, content);
    if (done) done = rename_replacing(temporary, path);
    if (!done) (void)remove_file(temporary);
    return done;
}

}  // namespace

std::optional<std::string> user_applications_folder() {
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask.
    if (auto data = get_env("XDG_DATA_HOME"); data && !data->empty() && data->front() == '/') {
        return join_path(*data, "applications");
    }
    if (auto home = get_env("HOME"); home && !home->empty()) {
        return join_path(join_path(join_path(*home, ".local"), "share"), "applications");
    }
    return std::nullopt;
}

std::string desktop_entry_exec_line(std::string_view executable) {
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

void register_url_scheme_with_xdg(const std::string& executable, const std::string& applications_folder,
                                  const ProcessRunner& run) {
    const std::string entry_path = join_path(applications_folder, URL_HANDLER_DESKTOP_ENTRY);
    if (entry_is_current(executable, entry_path, run)) return;
    if (!create_folders(applications_folder)) return;
    if (!write_entry(entry_path, desktop_entry_text(executable))) return;
    (void)run(std::string(XDG_MIME), {"default", std::string(URL_HANDLER_DESKTOP_ENTRY), std::string(SCHEME_MIME_TYPE)});
}

void register_url_scheme_handler(const std::string& executable, const ProcessRunner& run) {
    if (const auto folder = user_applications_folder()) register_url_scheme_with_xdg(executable, *folder, run);
}

}  // namespace tavi::platform
