// The client's URL-scheme registration, run once in the foreground with every program it runs
// printed as "<program> <arg>|<arg>|..." (the real programs still run). Started with "--" in its
// arguments, as the registered handler command starts it, it instead writes the arguments it got,
// one per line, to handler-args.txt beside itself and ends.

#include <string>
#include <vector>

#include "app/scheme_registration.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace tavi {

int run_client(std::vector<std::string> arguments) {
    const bool started_as_handler = arguments.size() > 1 && arguments[1] == "--";
    if (started_as_handler) {
        std::string lines;
        for (size_t i = 1; i < arguments.size(); ++i) lines += arguments[i] + "\n";
        const auto self = platform::executable_path();
        const auto folder = self ? platform::parent_folder(*self) : std::nullopt;
        if (!folder) return 1;
        return platform::write_file(platform::join_path(*folder, "handler-args.txt"), lines) ? 0 : 1;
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
