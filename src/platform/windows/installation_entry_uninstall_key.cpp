#include "platform/windows/installation_entry_uninstall_key.h"

#include <windows.h>

#include <algorithm>

#include "common/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/installation_entry.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {
namespace {

constexpr std::string_view REG = "reg.exe";
constexpr std::string_view STRING_TYPE = "REG_SZ";
// The installer registers for the user; an entry for the machine is written where the rights allow.
constexpr std::string_view ROOTS[] = {"HKCU", "HKLM"};

std::string_view without_trailing_backslashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '\\') path.remove_suffix(1);
    return path;
}

std::optional<uint64_t> file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// What an update leaves beside the installed files until the next start clears it.
bool is_update_leftover(std::string_view name) {
    for (const std::string_view suffix : {".old", ".update", ".part", ".installing"}) {
        if (name.size() > suffix.size() &&
            text::equals_ignoring_case(name.substr(name.size() - suffix.size()), suffix)) {
            return true;
        }
    }
    return false;
}

std::vector<uint64_t> installed_file_sizes(const std::string& folder) {
    std::vector<uint64_t> sizes;
    const auto names = folder_entries(folder);
    if (!names) return sizes;
    for (const std::string& name : *names) {
        if (is_update_leftover(name)) continue;
        if (const auto size = file_size(join_path(folder, name))) sizes.push_back(*size);
    }
    return sizes;
}

std::optional<std::string> install_location(const std::string& key, const ProcessRunner& run) {
    const auto query = run(std::string(REG), {"query", key, "/v", "InstallLocation"});
    if (!query || query->exit_code != 0) return std::nullopt;
    return registry_string_from_query(text::utf8_lossy(query->out), "InstallLocation");
}

}  // namespace

// A line of the query reads "    <name>    REG_SZ    <data>"; the name is matched ignoring case.
std::optional<std::string> registry_string_from_query(std::string_view output, std::string_view name) {
    for (std::string_view line : text::split(output, '\n')) {
        line = text::trim(text::trim_trailing(line, '\r'));
        if (line.size() <= name.size() || !text::equals_ignoring_case(line.substr(0, name.size()), name)) continue;
        const std::string_view rest = line.substr(name.size());
        if (rest.front() != ' ' && rest.front() != '\t') continue;
        const std::string_view typed = text::trim(rest);
        if (!typed.starts_with(STRING_TYPE)) continue;
        const std::string_view after_type = typed.substr(STRING_TYPE.size());
        if (after_type.empty()) return std::string();
        if (after_type.front() != ' ' && after_type.front() != '\t') continue;
        return std::string(text::trim(after_type));
    }
    return std::nullopt;
}

bool names_folder(std::string_view location, std::string_view folder) {
    return !location.empty() &&
           text::equals_ignoring_case(without_trailing_backslashes(location), without_trailing_backslashes(folder));
}

uint32_t estimated_size_kb(const std::vector<uint64_t>& file_sizes) {
    uint64_t total = 0;
    for (const uint64_t size : file_sizes) total += size;
    return static_cast<uint32_t>(std::min<uint64_t>(total / 1024, UINT32_MAX));
}

void update_installation_entry(const std::string& executable, std::string_view version, const ProcessRunner& run) {
    const auto folder = parent_folder(executable);
    if (!folder) return;
    for (const std::string_view root : ROOTS) {
        const std::string key = std::string(root) + "\\" + std::string(UNINSTALL_SUBKEY);
        const auto location = install_location(key, run);
        if (!location || !names_folder(*location, *folder)) continue;
        (void)run(std::string(REG),
                  {"add", key, "/v", "DisplayVersion", "/t", "REG_SZ", "/d", std::string(version), "/f"});
        const std::string size = std::to_string(estimated_size_kb(installed_file_sizes(*folder)));
        (void)run(std::string(REG), {"add", key, "/v", "EstimatedSize", "/t", "REG_DWORD", "/d", size, "/f"});
    }
}

}  // namespace tavi::platform
