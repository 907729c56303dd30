#include "state/state_file.h"

#include <chrono>

#include "common/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "state/client_folders.h"

namespace tavi {

namespace {

constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
// Far longer than any write of a few bytes takes, even on a slow disk.
constexpr std::chrono::seconds WRITE_IN_PROGRESS_LIMIT{60};

// The process id in "<name>.<pid>.tmp", or none when `entry` is not such a name.
std::optional<uint32_t> temporary_writer(std::string_view entry) {
    if (!entry.ends_with(TEMPORARY_SUFFIX)) return std::nullopt;
    entry.remove_suffix(TEMPORARY_SUFFIX.size());
    const size_t dot = entry.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view digits = entry.substr(dot + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return text::parse_u32(digits);
}

bool is_stale(const std::string& path, uint32_t writer) {
    if (writer == platform::process_id() || !platform::process_exists(writer)) return true;
    const auto age = platform::time_since_modified(path);
    return age && *age > WRITE_IN_PROGRESS_LIMIT;
}

}  // namespace

std::string state_file_path(std::string_view name) { return platform::join_path(client_folders().data, name); }

std::optional<std::string> read_state_file(std::string_view name) {
    auto content = platform::read_file(state_file_path(name));
    if (!content || !text::is_valid_utf8(*content)) return std::nullopt;
    return std::move(*content);
}

Status write_state_file(std::string_view name, std::string_view content) {
    (void)platform::create_folders(client_folders().data);  // a missing folder fails the write below
    return platform::write_file_replacing(state_file_path(name), content);
}

void remove_stale_state_temporaries() {
    const std::string folder = client_folders().data;
    const auto entries = platform::folder_entries(folder);
    if (!entries) return;
    for (const std::string& entry : *entries) {
        const auto writer = temporary_writer(entry);
        if (!writer) continue;
        const std::string path = platform::join_path(folder, entry);
        if (platform::file_kind(path) == platform::FileKind::Regular && is_stale(path, *writer)) {
            (void)platform::remove_file(path);  // tried again next start
        }
    }
}

}  // namespace tavi
