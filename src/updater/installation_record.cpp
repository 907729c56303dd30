#include "updater/installation_record.h"

#include <cstdint>
#include <optional>

#include "common/text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sha256.h"

namespace tavi {

namespace {

// The record's line: the new executable's digest, a space, the installing process's id.
struct Record {
    std::string_view sha256;
    std::optional<uint32_t> installer;
};

Record parse_record(std::string_view text) {
    const std::string_view line = text::trim(text);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return Record{line, std::nullopt};
    return Record{line.substr(0, space), text::parse_u32(text::trim(line.substr(space + 1)))};
}

// Another launch may start while a running client swaps: its record is not left over.
bool installer_still_runs(const Record& record) {
    return record.installer && *record.installer != platform::process_id() &&
           platform::process_exists(*record.installer);
}

bool holds_recorded_executable(std::string_view executable, const Record& record) {
    const Result<std::string> digest = platform::sha256_file(executable);
    return digest && text::equals_ignoring_case(*digest, record.sha256);
}

std::string installation_record_path(std::string_view executable) { return std::string(executable) + ".installing"; }

}  // namespace

Status record_installation(std::string_view executable, std::string_view new_executable_sha256) {
    const std::string path = installation_record_path(executable);
    if (const Status written = platform::write_file(
            path, std::string(new_executable_sha256) + " " + std::to_string(platform::process_id()) + "\n"); !written) {
        (void)platform::remove_file(path);  // a torn record would only cost a restore of nothing
        return failure("write " + path + " failed: " + written.error());
    }
    return {};
}

void end_installation_record(std::string_view executable) {
    (void)platform::remove_file(installation_record_path(executable));
}

Status restore_backups(const std::vector<std::string>& targets) {
    for (const std::string& target : targets) {
        const std::string backup = target + ".old";
        if (platform::file_kind(backup) != platform::FileKind::Regular) continue;
        if (const Status moved = platform::rename_replacing(backup, target); !moved) {
            return failure("restore " + target + " failed: " + moved.error());
        }
    }
    return {};
}

bool settle_interrupted_installation(std::string_view executable, const std::vector<std::string>& loader_targets) {
    const std::string path = installation_record_path(executable);
    if (platform::file_kind(path) != platform::FileKind::Regular) return true;
    const Result<std::string> text = platform::read_file(path);
    // An unreadable record counts as one naming another executable: restoring is safe either way.
    const Record record = parse_record(text ? std::string_view(*text) : std::string_view());
    if (installer_still_runs(record)) return false;
    if (!text || !holds_recorded_executable(executable, record)) {
        if (!restore_backups(loader_targets)) return false;
    }
    end_installation_record(executable);
    return true;
}

}  // namespace tavi
