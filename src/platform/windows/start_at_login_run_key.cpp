/*
 * Turns starting at login on and off through a value under the current user's Run key. Reads go
 * straight to the registry, while writes and deletes run reg.exe through the caller's
 * ProcessRunner. No state is kept here, so each answer comes from a fresh registry read.
 */
#include "platform/windows/start_at_login_run_key.h"

#include "common/text.h"
#include "platform/files.h"
#include "platform/start_at_login.h"
#include "platform/windows/registry_read.h"

namespace tavi::platform {
namespace {

constexpr std::string_view REG = "reg.exe";
constexpr std::string_view STRING_TYPE = "REG_SZ";

constexpr const wchar_t* RUN_SUBKEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* RUN_VALUE_NAME = L"Tavi";

std::optional<std::string> query_run_value() { return read_user_registry_string(RUN_SUBKEY, RUN_VALUE_NAME); }

Status write_run_value(const std::string& executable, const ProcessRunner& run) {
    const auto added = run(std::string(REG), {"add", std::string(RUN_KEY), "/v", std::string(RUN_VALUE), "/t",
                                              std::string(STRING_TYPE), "/d", run_value_command(executable), "/f"});
    if (!added) return failure(added.error());
    if (added->exit_code != 0) return failure("reg.exe add failed");
    return {};
}

}  // namespace

std::string run_value_command(std::string_view executable) {
    return "\"" + std::string(executable) + "\" " + std::string(START_HIDDEN_OPTION);
}

std::string program_of_command(std::string_view command) {
    if (command.starts_with('"')) {
        // The search starts past the opening quote: "C:\a b\t.exe" -x gives C:\a b\t.exe. Without
        // a closing quote, the rest of the text is taken.
        const size_t end = command.find('"', 1);
        return std::string(command.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    }
    return std::string(command.substr(0, command.find(' ')));
}

bool starts_at_login(const ProcessRunner&) { return query_run_value().has_value(); }

Result<bool> set_start_at_login(bool on, const std::string& executable, const ProcessRunner& run) {
    if (on) {
        (void)write_run_value(executable, run);
    } else {
        (void)run(std::string(REG), {"delete", std::string(RUN_KEY), "/v", std::string(RUN_VALUE), "/f"});
    }
    // What reg.exe reported is dropped; whether the value exists now is the answer.
    return starts_at_login(run);
}

void correct_start_at_login(const std::string& executable, const ProcessRunner& run) {
    const auto command = query_run_value();
    if (!command) return;
    const std::string program = program_of_command(*command);
    // Rewritten only when the entry names another program whose file is gone, so an entry for a
    // second copy still on disk stays.
    if (text::equals_ignoring_case(program, executable) || file_kind(program) != FileKind::Missing) return;
    (void)write_run_value(executable, run);
}

}  // namespace tavi::platform
