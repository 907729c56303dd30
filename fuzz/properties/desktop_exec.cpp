// The desktop entry's Exec line, read back as a launcher that follows the desktop-entry rules
// reads it: the string-value escapes undone, the value split into arguments by the quoting
// rules, then the field codes expanded. For any executable path the launcher must start exactly
// that path with "--" and the link.
//
// The line under test comes from exec_line_under_test below; point it at whichever function
// writes the Exec line.

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/url_scheme_xdg.h"
#include "properties/properties.h"

namespace tavi::fuzz {
namespace {

std::string exec_line_under_test(std::string_view executable) { return platform::desktop_entry_exec_line(executable); }

constexpr std::string_view LINK = "tavi://invite/x";

// The string-value escapes: \s \n \t \r \\; any other backslash pair is kept as it is.
std::optional<std::string> unescape_value(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out.push_back(value[i]);
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            default: out.push_back('\\'); out.push_back(value[i]);
        }
    }
    return out;
}

struct Argument {
    std::string text;
    bool quoted = false;
};

// Arguments are separated by spaces; a quoted argument is enclosed in double quotes, inside
// which a backslash escapes '"', '`', '$' and '\'. Reserved characters outside quotes
// (space aside) make the line invalid.
std::optional<std::vector<Argument>> split_exec(std::string_view value) {
    std::vector<Argument> arguments;
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] == ' ') {
            ++i;
            continue;
        }
        Argument argument;
        if (value[i] == '"') {
            argument.quoted = true;
            for (++i;; ++i) {
                if (i == value.size()) return std::nullopt;
                if (value[i] == '"') break;
                if (value[i] == '\\') {
                    if (i + 1 == value.size()) return std::nullopt;
                    const char next = value[i + 1];
                    if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
                    argument.text.push_back(next);
                    ++i;
                    continue;
                }
                argument.text.push_back(value[i]);
            }
            ++i;
            if (i < value.size() && value[i] != ' ') return std::nullopt;
        } else {
            for (; i < value.size() && value[i] != ' '; ++i) {
                if (std::string_view("\t\n\"'\\><~|&;$*?#()`").find(value[i]) != std::string_view::npos) {
                    return std::nullopt;
                }
                argument.text.push_back(value[i]);
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// %% is a percent sign and %u the link; any other field code in this entry is a fault.
std::optional<std::string> expand_field_codes(std::string_view argument) {
    std::string out;
    for (size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%') {
            out.push_back(argument[i]);
            continue;
        }
        if (++i == argument.size()) return std::nullopt;
        if (argument[i] == '%') {
            out.push_back('%');
        } else if (argument[i] == 'u') {
            out += LINK;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::string check_desktop_exec(std::string_view input) {
    // A desktop file is UTF-8 text without NUL; a path that holds none of them cannot be written.
    if (input.empty() || input.find('\0') != std::string_view::npos) return {};
    const std::string line = exec_line_under_test(input);
    if (!line.starts_with("Exec=")) return "no Exec= key";
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
        return "a line break in the Exec line";
    const auto value = unescape_value(std::string_view(line).substr(5));
    if (!value) return "the Exec value ends in a lone backslash";
    const auto arguments = split_exec(*value);
    if (!arguments) return "the Exec value breaks the quoting rules";
    std::vector<std::string> started;
    for (const Argument& argument : *arguments) {
        const auto expanded = expand_field_codes(argument.text);
        if (!expanded) return "a stray field code in the Exec value";
        started.push_back(*expanded);
    }
    if (started != std::vector<std::string>{std::string(input), "--", std::string(LINK)}) {
        return "a launcher would not start the executable with exactly \"--\" and the link";
    }
    return {};
}

}  // namespace tavi::fuzz
