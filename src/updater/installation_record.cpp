#include "updater/installation_record.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sha256.h"

namespace tavi {

namespace {

// The record's line: the new executable's digest, then the installing process's id and its start
// time (platform::process_start_time), separated by spaces. Records of earlier builds end after
// the id.
struct Record {
    std::string_view sha256;
    std::optional<uint32_t> installer;
    std::optional<uint64_t> installer_start;
};

// A record written before the installer's start time was noted still names a live installer
// only when that process is at least as old as the record: one started later took over a freed
// id. The margin covers the coarse times of file systems and of the process's start.
constexpr std::chrono::seconds RECORD_TIME_MARGIN{2};

Record parse_record(std::string_view text) {
    std::vector<std::string_view> fields;
    for (const std::string_view field : text::split(text::trim(text), ' ')) {
        if (!field.empty()) fields.push_back(field);
    }
    Record record{fields.empty() ? std::string_view() : fields[0], std::nullopt, std::nullopt};
    if (fields.size() > 1) record.installer = text::parse_u32(fields[1]);
    if (fields.size() > 2) record.installer_start = text::parse_u64(fields[2]);
    return record;
}

bool started_before_record(uint32_t pid, std::string_view record_path) {
    const auto process = platform::process_age(pid);
    const auto record = platform::time_since_modified(record_path);
    return process && record && *process + RECORD_TIME_MARGIN >= *record;
}

// Another launch may start while a running client swaps: its record is not left over. Any other
// process that holds the recorded id, later or earlier, is not the installer.
bool installer_still_runs(const Record& record, std::string_view record_path) {
    if (!record.installer || *record.installer == platform::process_id()) return false;
    if (record.installer_start) return platform::process_start_time(*record.installer) == record.installer_start;
    return platform::process_exists(*record.installer) && started_before_record(*record.installer, record_path);
}

bool holds_recorded_executable(std::string_view executable, const Record& record) {
    const Result<std::string> digest = platform::sha256_file(executable);
    return digest && text::equals_ignoring_case(*digest, record.sha256);
}

}  // namespace

std::string installation_record_path(std::string_view executable) { return std::string(executable) + ".installing"; }

Status record_installation(std::string_view executable, std::string_view new_executable_sha256) {
    const std::string path = installation_record_path(executable);
    const uint32_t self = platform::process_id();
    std::string line = std::string(new_executable_sha256) + " " + std::to_string(self);
    if (const auto started = platform::process_start_time(self)) line += " " + std::to_string(*started);
    // Made afresh, like the staged and backup files of the swap: whatever holds the name (a
    // stale record, a link planted in the folder) is removed, never written through.
    (void)platform::remove_file(path);
    if (const Status written = platform::create_new_file(path, line + "\n"); !written) {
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
    if (installer_still_runs(record, path)) return false;
    if (!text || !holds_recorded_executable(executable, record)) {
        if (!restore_backups(loader_targets)) return false;
    }
    end_installation_record(executable);
    return true;
}

}  // namespace tavi
