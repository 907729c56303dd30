// The client's URL-scheme registration, run once in the foreground with every program it runs
// printed as "<program> <arg>|<arg>|..." (the real programs still run). Started with "--" or
// "--hidden" as its first argument, as the registered handler command and the autostart entry
// start it, it instead writes the arguments it got, one per line, to handler-args.txt beside
// itself and ends. With "start-at-login on|off" it switches the client's start at login and prints
// the state afterwards, "on" or "off".

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/entry.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "registration/scheme_registration.h"
#include "registration/session_start.h"

namespace tavi {

int run_client(std::vector<std::string> arguments) {
    const bool started_as_handler = arguments.size() > 1 && (arguments[1] == "--" || arguments[1] == "--hidden");
    if (started_as_handler) {
        std::string lines;
        for (size_t i = 1; i < arguments.size(); ++i) lines += arguments[i] + "\n";
        const auto self = platform::executable_path();
        const auto folder = self ? platform::parent_folder(*self) : std::nullopt;
        if (!folder) return 1;
        return platform::write_file(platform::join_path(*folder, "handler-args.txt"), lines) ? 0 : 1;
    }
    if (arguments.size() == 3 && arguments[1] == "start-at-login") {
        platform::write_stdout(set_start_at_login(arguments[2] == "on") ? "on\n" : "off\n");
        return 0;
    }
    const platform::ProcessRunner real = platform::system_process_runner();
    register_url_scheme([&real](const std::string& program, const std::vector<std::string>& args) {
        std::string line = program;
        for (size_t i = 0; i < args.size(); ++i) line += (i == 0 ? " " : "|") + args[i];
        platform::write_stdout(line + "\n");
        return real(program, args);
    });
    return 0;
}

}  // namespace tavi
