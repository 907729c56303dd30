#pragma once
// The result of one update check: reported to the page, reused by the installation and printed
// by "--check-update".

#include <optional>
#include <string>
#include <vector>

#include "updater/manifest_entry.h"

namespace tavi {

struct UpdateInfo {
    bool ok = false;                 // the manifest was fetched and yielded at least one valid entry
    std::string error;               // the failure text when ok is false, else empty
    std::string current_version;     // always APP_VERSION
    std::string remote_version;      // the manifest's version text, or empty
    std::string manifest_url;        // where the manifest was read from (or the URL tried), no "t=" query
    std::string base_url;            // the base URL of the release files
    std::string mirror;              // "moscow", "london" or "custom"
    bool update_available = false;   // an installation should happen
    std::optional<ManifestEntry> binary;   // the entry named "tavi.exe"
    std::vector<ManifestEntry> loaders;    // the entries named as the loader (platform/release_files.h), in order

    bool operator==(const UpdateInfo&) const = default;
};

}  // namespace tavi
