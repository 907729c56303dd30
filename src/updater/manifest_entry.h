#pragma once
// One file line of a release manifest (manifest.txt).

#include <string>

namespace tavi {

struct ManifestEntry {
    std::string sha256;  // 64 lower-case hexadecimal characters
    std::string name;    // as written after the markers, backslashes turned into "/"

    bool operator==(const ManifestEntry&) const = default;
};

}  // namespace tavi
