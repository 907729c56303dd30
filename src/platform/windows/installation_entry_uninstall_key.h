#pragma once
// The uninstall entry's values as reg.exe shows them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavi::platform {

inline constexpr std::string_view UNINSTALL_SUBKEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavi";

// The data of the REG_SZ value `name` in the output of "reg.exe query <key> /v <name>"; none when
// the output shows no such value.
std::optional<std::string> registry_string_from_query(std::string_view output, std::string_view name);

// Whether an entry whose InstallLocation is `location` is the installation of `folder` (the
// registry's and the file system's names ignore case; a trailing backslash is the same folder).
bool names_folder(std::string_view location, std::string_view folder);

// The value of EstimatedSize: the bytes of the installed files in whole KB.
uint32_t estimated_size_kb(const std::vector<uint64_t>& file_sizes);

}  // namespace tavi::platform
