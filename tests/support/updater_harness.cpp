// Runs the client's command-line update modes with built-in sites taken from the command line,
// so tests can point the primary and mirror sites at local servers without a special build.
//
//   updater_harness --default-server-url=URL --mirror-host=HOST --primary-address=ADDR
//                   [--release-public-key=KEY] [--manifest-limit=BYTES] [--file-limit=BYTES]
//                   [--executable=PATH] -- <client arguments, program path first>
//
// --executable names the file the updater treats as the running client (default: this
// program); the limits replace the sizes a manifest and a release file may have, so a test can
// show a transfer stopped without sending hundreds of megabytes. The exit code and output are
// those of the client's update mode.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/command_line.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "updater/update_modes.h"

namespace tavi {

namespace {

std::optional<std::string> value_of(std::string_view argument, std::string_view option) {
    if (!argument.starts_with(option)) return std::nullopt;
    return std::string(argument.substr(option.size()));
}

int usage(const std::string& why) {
    platform::write_stderr("updater_harness: " + why + "\n");
    return 64;
}

}  // namespace

int run_client(std::vector<std::string> arguments) {
    Settings settings;
    std::optional<std::string> executable;
    TransferLimits limits;
    size_t index = 1;
    for (; index < arguments.size() && arguments[index] != "--"; ++index) {
        const std::string& argument = arguments[index];
        if (auto v = value_of(argument, "--default-server-url=")) settings.default_server_url = *v;
        else if (auto v = value_of(argument, "--mirror-host=")) settings.mirror_host = *v;
        else if (auto v = value_of(argument, "--primary-address=")) settings.primary_address = *v;
        else if (auto v = value_of(argument, "--release-public-key=")) settings.release_public_key = *v;
        else if (auto v = value_of(argument, "--executable=")) executable = *v;
        else if (auto v = value_of(argument, "--manifest-limit=")) limits.manifest_bytes = std::stoull(*v);
        else if (auto v = value_of(argument, "--file-limit=")) limits.file_bytes = std::stoull(*v);
        else return usage("unknown option " + argument);
    }
    if (index + 1 >= arguments.size()) return usage("missing -- and the client arguments");

    const CommandLine command_line =
        parse_command_line(std::vector<std::string>(arguments.begin() + static_cast<long>(index) + 1, arguments.end()));
    UpdaterEnv env = system_updater_env(settings);
    env.limits = limits;
    if (executable) env.executable_path = [path = *executable]() -> Result<std::string> { return path; };

    switch (command_line.exiting_mode()) {
        case ExitingMode::CheckUpdate: return run_check_update_mode(env, command_line.manifest_url);
        case ExitingMode::ApplyUpdate:
            return run_apply_update_mode(
                env, command_line.manifest_url,
                command_line.no_relaunch ? RelaunchChoice::NoRelaunch : RelaunchChoice::Relaunch);
        default: return usage("give --check-update or --apply-update");
    }
}

}  // namespace tavi
