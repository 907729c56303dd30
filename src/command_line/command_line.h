#pragma once
// The parsed command line, built once at start-up and read-only afterwards.
//
// Options are whole arguments compared exactly and case-sensitively, wherever they stand, with no
// combining of short options. A literal "--" after the program's path ends the options: nothing
// after it is an option, so a link that the URL-scheme registration places after "--" cannot
// smuggle one in. With "--" present, the link argument is the one argument right after it, and
// only when it is a tavi:// link: a launcher that splits an unquoted link into several arguments
// cannot slip a web address in behind it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavi {

// The modes that end the process without a window, in the order they are looked for.
enum class ExitingMode { None, Version, Help, CheckUpdate, ApplyUpdate };

struct CommandLine {
    std::vector<std::string> arguments;       // every argument, the program's own path first
    std::optional<std::string> manifest_url;  // "--manifest-url" value, passed on unchanged
    std::optional<std::string> link;          // the link argument, letter case unchanged
    bool pick = false;                        // "--reset" or "--pick"
    bool post_update_cleanup = false;         // "--post-update-cleanup"
    bool version = false;                     // "--version" or "-V"
    bool help = false;                        // "--help" or "-h"
    bool check_update = false;                // "--check-update"
    bool apply_update = false;                // "--apply-update"
    bool no_relaunch = false;                 // "--no-relaunch"
    bool hidden = false;                      // "--hidden": the window waits for the tray or a hand-over

    // "--version" first, then "--help", "--check-update" and "--apply-update"; the first present
    // wins.
    ExitingMode exiting_mode() const;
};

// Parses the arguments (program path first).
//
// "--manifest-url": the first argument that equals it or begins with "--manifest-url=" decides.
// The two-argument form takes the next argument as the value; when "--manifest-url" is the last
// option (the last argument, or the one right before "--") there is no override, since the
// terminator is never taken as a value. The one-argument form takes everything after "=", which
// may be empty.
//
// Link argument: without "--", the first argument after the program's path whose text begins,
// ignoring ASCII case, with "http://", "https://" or "tavi://" (so it is at least 7 characters
// long); with "--", the argument right after it when it begins with "tavi://". An
// argument that serves as the value of a two-argument "--manifest-url" is not a link: a manifest
// address given for testing must not become the chat server.
CommandLine parse_command_line(std::vector<std::string> arguments);

// What "--help" prints: the options, the exit codes and where the log is (`log_path`).
std::string usage_text(std::string_view log_path);

}  // namespace tavi
