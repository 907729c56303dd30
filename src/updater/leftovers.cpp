/*
 * Settles an installation that was cut short, then deletes the leftovers of the executable and its
 * loader file. The order matters: settling restores from the very backups the deletion would
 * remove.
 */
#include "updater/leftovers.h"

#include <array>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/release_files.h"
#include "updater/installation_record.h"

namespace tavi {

namespace {

constexpr std::array<std::string_view, 3> LEFTOVER_SUFFIXES = {".old", ".update", ".part"};

void remove_leftovers_of(std::string_view path, bool keep_backup = false) {
    for (std::string_view suffix : LEFTOVER_SUFFIXES) {
        if (keep_backup && suffix == ".old") continue;
        const std::string leftover = std::string(path) + std::string(suffix);
        if (platform::file_kind(leftover) == platform::FileKind::Regular)
            (void)platform::remove_file(leftover);  // tried again next start
    }
}

}  // namespace

void remove_update_leftovers_beside(std::string_view executable) {
    const auto folder = platform::parent_folder(executable);
    const auto loader = platform::loader_entry_name();
    std::vector<std::string> loader_targets;
    // With no folder or loader name the list stays empty, and only the executable's own leftovers
    // are removed.
    if (folder && loader) loader_targets.push_back(platform::join_path(*folder, *loader));
    // Before the backups go: an interrupted installation may need them to restore the old pair.
    const bool settled =
        !platform::loader_bound_to_build() || settle_interrupted_installation(executable, loader_targets);
    // Settling restores loader files only, so just their backups are held back when it gives
    // false: a loader's ".old" then stays for a later start, while its ".update" and ".part" still
    // go.
    remove_leftovers_of(executable);
    for (const std::string& target : loader_targets) remove_leftovers_of(target, !settled);
}

void remove_update_leftovers() {
    if (const Result<std::string> executable = platform::executable_path()) remove_update_leftovers_beside(*executable);
}

}  // namespace tavi
