/*
 * Turns the argument list into a CommandLine in two passes. The first reads the options up to the
 * terminator and notes which arguments serve as `--manifest-url` values; the second looks for the
 * link and needs those notes, so it must come after. Unknown arguments are passed over without an
 * error. Conflicts are not settled while parsing: several mode flags may be set at once, and
 * exiting_mode picks the one that counts.
 */
#include "command_line/command_line.h"

#include <set>
#include <string_view>

#include "common/text.h"
#include "common/url_scheme.h"

namespace tavi {

namespace {

constexpr std::string_view TERMINATOR = "--";
constexpr std::string_view MANIFEST_URL_OPTION = "--manifest-url";
constexpr std::string_view MANIFEST_URL_ATTACHED = "--manifest-url=";

// Index one past the last argument that may be an option.
size_t options_end(const std::vector<std::string>& arguments) {
    // Starts at 1, so the program's own path is never taken for the terminator. For `tavi --hidden
    // -- x` the result is 2; a result equal to the argument count tells parse_command_line that
    // there was no terminator.
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == TERMINATOR) return i;
    }
    return arguments.size();
}

bool is_link(std::string_view argument) {
    return text::starts_with_ignoring_case(argument, "http://") ||
           text::starts_with_ignoring_case(argument, "https://") || is_client_link(argument);
}

}  // namespace

ExitingMode CommandLine::exiting_mode() const {
    if (version) return ExitingMode::Version;
    if (help) return ExitingMode::Help;
    if (check_update) return ExitingMode::CheckUpdate;
    if (apply_update) return ExitingMode::ApplyUpdate;
    return ExitingMode::None;
}

CommandLine parse_command_line(std::vector<std::string> arguments) {
    CommandLine parsed;
    const size_t end = options_end(arguments);

    // Set by the first `--manifest-url` of either form: with `--manifest-url=A --manifest-url=B`
    // the value stays A.
    bool manifest_url_decided = false;
    std::set<size_t> option_values;
    for (size_t i = 0; i < end; ++i) {
        const std::string& argument = arguments[i];
        if (argument == MANIFEST_URL_OPTION) {
            const bool has_value = i + 1 < end;
            // Noted even when an earlier option has already decided, because the value of a
            // repeated `--manifest-url` must not be taken for the link either.
            if (has_value) option_values.insert(i + 1);
            if (!manifest_url_decided && has_value) parsed.manifest_url = arguments[i + 1];
            manifest_url_decided = true;
        } else if (argument.starts_with(MANIFEST_URL_ATTACHED)) {
            if (!manifest_url_decided) parsed.manifest_url = argument.substr(MANIFEST_URL_ATTACHED.size());
            manifest_url_decided = true;
        }
        // These flags are only ever switched on, so repeating options or changing their order
        // makes no difference.
        if (argument == "--version" || argument == "-V") parsed.version = true;
        if (argument == "--help" || argument == "-h") parsed.help = true;
        if (argument == "--check-update") parsed.check_update = true;
        if (argument == "--apply-update") parsed.apply_update = true;
        if (argument == "--no-relaunch") parsed.no_relaunch = true;
        if (argument == "--reset" || argument == "--pick") parsed.pick = true;
        if (argument == "--post-update-cleanup") parsed.post_update_cleanup = true;
        if (argument == "--hidden") parsed.hidden = true;
    }

    if (end < arguments.size()) {
        // What a launcher placed after "--" is one link of the client's own scheme, or nothing.
        if (end + 1 < arguments.size() && is_client_link(arguments[end + 1])) parsed.link = arguments[end + 1];
    } else {
        for (size_t i = 1; i < arguments.size(); ++i) {
            // Compares positions, not texts, so an address given once as the manifest and again on
            // its own still counts as the link.
            if (!option_values.contains(i) && is_link(arguments[i])) {
                parsed.link = arguments[i];
                break;
            }
        }
    }

    // Moved last because everything above still reads `arguments`; the values taken from it are
    // copies.
    parsed.arguments = std::move(arguments);
    return parsed;
}

// This text is kept by hand: a change to the options above needs one here too.
// `--post-update-cleanup` is parsed but not listed.
std::string usage_text(std::string_view log_path) {
    return "usage: tavi [options] [link]\n"
           "\n"
           "Shows the Tavi chat in its own window. A link (tavi://... or a web address) opens there;\n"
           "a second start hands its link to the running client and exits.\n"
           "\n"
           "options:\n"
           "  --pick, --reset      start on the server picker page\n"
           "  --hidden             start with the window hidden behind the tray icon\n"
           "  --check-update       print the state of the published release as one JSON line and exit\n"
           "  --apply-update       install a newer release, start it and exit\n"
           "  --no-relaunch        with --apply-update: do not start the installed client\n"
           "  --manifest-url=URL   read releases from another manifest (https://, or http:// to\n"
           "                       127.0.0.1 or localhost with a port); also --manifest-url URL\n"
           "  --version, -V        print the version and exit\n"
           "  --help, -h           print this help and exit\n"
           "\n"
           "exit codes:\n"
           "  0  a normal end; --check-update: the check succeeded; --apply-update: installed, or\n"
           "     nothing newer\n"
           "  1  --apply-update: the installation failed\n"
           "  2  --check-update, --apply-update: the update check failed\n"
           "  3  --apply-update: installed, but the new client could not be started\n"
           "\n"
           "log: " +
           std::string(log_path) + "\n";
}

}  // namespace tavi
