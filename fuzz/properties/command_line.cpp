// The command line, one argument per NUL-separated piece of the input: nothing after "--" is an
// option, and after "--" the link is only the one tavi:// argument right after it.

#include <algorithm>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "common/text.h"
#include "properties/properties.h"

namespace tavi::fuzz {
namespace {

std::vector<std::string> arguments_of(std::string_view input) {
    std::vector<std::string> arguments{"tavi"};
    for (const std::string_view piece : text::split(input, '\0')) arguments.emplace_back(piece);
    return arguments;
}

// Leaves out link and arguments, which may rightly differ once the tail is cut off. An option
// field not compared here goes unchecked after "--".
bool same_options(const CommandLine& a, const CommandLine& b) {
    return a.manifest_url == b.manifest_url && a.pick == b.pick && a.post_update_cleanup == b.post_update_cleanup &&
           a.version == b.version && a.check_update == b.check_update && a.apply_update == b.apply_update &&
           a.no_relaunch == b.no_relaunch;
}

}  // namespace

// Returns an empty string when the property holds, otherwise the message that the driver prints
// before aborting.
std::string check_command_line(std::string_view input) {
    const std::vector<std::string> arguments = arguments_of(input);
    const CommandLine parsed = parse_command_line(arguments);
    if (parsed.arguments != arguments) return "the arguments were not kept as given";

    const auto terminator = std::find(arguments.begin() + 1, arguments.end(), "--");
    if (terminator != arguments.end()) {
        // Parsing only what precedes the first "--" gives the reference: a difference in options
        // can then come only from the terminator or what follows it.
        const CommandLine before = parse_command_line(std::vector<std::string>(arguments.begin(), terminator));
        if (!same_options(parsed, before)) return "an argument after \"--\" acted as an option";
        const auto next = terminator + 1;
        const bool client_link = next != arguments.end() && text::starts_with_ignoring_case(*next, "tavi://");
        if (client_link ? parsed.link != *next : parsed.link.has_value()) {
            return "after \"--\" the link is not exactly the tavi:// argument that follows it";
        }
    } else if (parsed.link) {
        const std::string& link = *parsed.link;
        // The match is exact, so a link that was trimmed or changed in case fails here.
        if (std::find(arguments.begin() + 1, arguments.end(), link) == arguments.end())
            return "a link that is no argument";
        if (!text::starts_with_ignoring_case(link, "http://") && !text::starts_with_ignoring_case(link, "https://") &&
            !text::starts_with_ignoring_case(link, "tavi://")) {
            return "a link of another scheme";
        }
    }
    if (parsed.link && parsed.link->starts_with('-')) return "an option taken as the link";
    return {};
}

}  // namespace tavi::fuzz
