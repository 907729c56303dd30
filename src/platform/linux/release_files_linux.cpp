/*
 * Answers with fixed values what the release files are called on Linux and whether the loader
 * belongs to one build.
 */
#include "platform/release_files.h"

#include "platform/linux/desktop_module.h"

namespace tavi::platform {

std::string_view binary_entry_name() { return "tavi"; }

std::optional<std::string_view> loader_entry_name() { return DESKTOP_MODULE_FILE_NAME; }

bool loader_bound_to_build() { return true; }

}  // namespace tavi::platform
