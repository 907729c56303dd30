#include "platform/windows/start_at_login_run_key.h"

#include "common/text.h"
#include "platform/files.h"
#include "platform/start_at_login.h"

namespace tavi::platform {
namespace {

constexpr std::string_view REG = "reg.exe";
constexpr std::string_view STRING_TYPE = "REG_SZ";

std::optional<std::string> query_run_value(const ProcessRunner& run) {
    const auto query = run(std::string(REG), {"query", std::string(RUN_KEY), "/v", std::string(RUN_VALUE)});
    if (!query || query->exit_code != 0) return std::nullopt;
    return run_value_from_query(text::utf8_lossy(query->out));
}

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

// A line of the query reads "    Tavi    REG_SZ    <data>"; the name is matched ignoring case, as
// the registry does.
std::optional<std::string> run_value_from_query(std::string_view output) {
    for (std::string_view line : text::split(output, '\n')) {
        line = text::trim(text::trim_trailing(line, '\r'));
        if (line.size() <= RUN_VALUE.size() || !text::equals_ignoring_case(line.substr(0, RUN_VALUE.size()), RUN_VALUE)) continue;
        std::string_view rest = text::trim(line.substr(RUN_VALUE.size()));
        if (!rest.starts_with(STRING_TYPE) || rest.size() == STRING_TYPE.size()) continue;
        const std::string_view after_type = rest.substr(STRING_TYPE.size());
        if (after_type.front() != ' ' && after_type.front() != '\t') continue;
        return std::string(text::trim(after_type));
    }
    return std::nullopt;
}

std::string program_of_command(std::string_view command) {
    if (command.starts_with('"')) {
        const size_t end = command.find('"', 1);
        return std::string(command.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    }
    return std::string(command.substr(0, command.find(' ')));
}

bool starts_at_login(const ProcessRunner& run) { return query_run_value(run).has_value(); }

Result<bool> set_start_at_login(bool on, const std::string& executable, const ProcessRunner& run) {
    if (on) {
        (void)write_run_value(executable, run);
    } else {
        (void)run(std::string(REG), {"delete", std::string(RUN_KEY), "/v", std::string(RUN_VALUE), "/f"});
    }
    return starts_at_login(run);
}

void correct_start_at_login(const std::string& executable, const ProcessRunner& run) {
    const auto command = query_run_value(run);
    if (!command) return;
    const std::string program = program_of_command(*command);
    if (text::equals_ignoring_case(program, executable) || file_kind(program) != FileKind::Missing) return;
    (void)write_run_value(executable, run);
}

}  // namespace tavi::platform
