#include "updater/leftovers.h"

#include <array>
#include <string>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/release_files.h"

namespace tavi {

namespace {

constexpr std::array<std::string_view, 3> LEFTOVER_SUFFIXES = {".old", ".update", ".part"};

void remove_leftovers_of(std::string_view path) {
    for (std::string_view suffix : LEFTOVER_SUFFIXES) {
        const std::string leftover = std::string(path) + std::string(suffix);
        if (platform::file_kind(leftover) == platform::FileKind::Regular) (void)platform::remove_file(leftover);  // tried again next start
    }
}

}  // namespace

void remove_update_leftovers_beside(std::string_view executable) {
    remove_leftovers_of(executable);
    const auto folder = platform::parent_folder(executable);
    const auto loader = platform::loader_entry_name();
    if (folder && loader) remove_leftovers_of(platform::join_path(*folder, *loader));
}

void remove_update_leftovers() {
    if (const Result<std::string> executable = platform::executable_path()) remove_update_leftovers_beside(*executable);
}

}  // namespace tavi
