/*
 * Checks the one-line JSON that update_status_line makes from an UpdateInfo, as a whole string, so
 * that key order, spacing and escaping are all fixed at once.
 */
#include "updater/update_modes.h"

#include <gtest/gtest.h>

namespace tavi {
namespace {

TEST(UpdateStatusLine, HasEveryKeyInOrderWithoutWhiteSpace) {
    UpdateInfo info;
    info.ok = true;
    info.current_version = "0.5.0";
    info.remote_version = "0.6.0";
    info.manifest_url = "https://h/dl/manifest.txt";
    info.base_url = "https://h/dl/";
    info.mirror = "moscow";
    info.update_available = true;
    // The entry's name is printed with its "*" marker, just as the manifest line had it.
    info.binary = ManifestEntry{std::string(64, 'a'), "*tavi.exe"};
    EXPECT_EQ(update_status_line(info),
              "{\"ok\":true,\"error\":\"\",\"current_version\":\"0.5.0\",\"remote_version\":\"0.6.0\","
              "\"manifest_url\":\"https://h/dl/manifest.txt\",\"base_url\":\"https://h/dl/\",\"mirror\":\"moscow\","
              "\"update_available\":true,\"primary\":\"*tavi.exe\",\"sha256\":\"" +
                  std::string(64, 'a') + "\"}");
}

// Quotes, backslashes and the line break are escaped, which keeps the output on one line. Without
// a binary both "primary" and "sha256" stay present as empty strings, so a reader finds the same
// keys either way.
TEST(UpdateStatusLine, EscapesEveryStringAndLeavesTheBinaryFieldsEmptyWithoutOne) {
    UpdateInfo info;
    info.error = "say \"no\" C:\\x\n";
    info.current_version = "0.5.0";
    info.manifest_url = "https://h/\"q\"";
    info.mirror = "custom";
    EXPECT_EQ(
        update_status_line(info),
        "{\"ok\":false,\"error\":\"say \\\"no\\\" C:\\\\x\\n\",\"current_version\":\"0.5.0\",\"remote_version\":\"\","
        "\"manifest_url\":\"https://h/\\\"q\\\"\",\"base_url\":\"\",\"mirror\":\"custom\","
        "\"update_available\":false,\"primary\":\"\",\"sha256\":\"\"}");
}

}  // namespace
}  // namespace tavi
