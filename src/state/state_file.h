#pragma once
// The small state files of the data folder (window.txt, server_url.txt, instance.txt): UTF-8
// text, read whole and written whole.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavi {

// The file's text, or nullopt when it is missing, unreadable or not valid UTF-8.
std::optional<std::string> read_state_file(std::string_view name);

// Replaces the file's content, creating the data folder first. The text goes to a temporary file
// beside it that is then renamed over the old one, so a crash or a full disk mid-write leaves
// either the old content or the new, never a torn file.
Status write_state_file(std::string_view name, std::string_view content);

// Deletes the temporary files ("<name>.<pid>.tmp") that runs killed between writing and renaming
// left in the data folder: those of a process that no longer exists, of this process's id (an
// earlier run that had it), and any older than a minute (the id reused by another program). A
// write under way in another live client is never that old. Failures are ignored.
void remove_stale_state_temporaries();

// The full path of a state file.
std::string state_file_path(std::string_view name);

}  // namespace tavi
