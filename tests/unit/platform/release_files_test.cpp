#include "platform/release_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"

namespace tavi {
namespace {

// The release tool writes the files the build declares (cmake/ReleaseFiles.cmake); the updater
// looks for the names of platform/release_files.h. A release whose names the updater does not
// look for would install nothing but the executable, so the two lists must be the same.
TEST(ReleaseFiles, TheBuildShipsExactlyTheFilesTheUpdaterLooksFor) {
    EXPECT_EQ(std::string(platform::binary_entry_name()), TAVI_RELEASE_BINARY_NAME);

    std::vector<std::string> updater_loaders;
    if (const auto loader = platform::loader_entry_name()) updater_loaders.emplace_back(*loader);
    std::vector<std::string> built_loaders;
    for (std::string_view name : text::split(TAVI_RELEASE_LOADER_NAMES, '|')) {
        if (!name.empty()) built_loaders.emplace_back(name);
    }
    EXPECT_EQ(updater_loaders, built_loaders);
}

}  // namespace
}  // namespace tavi
