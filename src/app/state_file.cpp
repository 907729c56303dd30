/*
 * Reads and writes the client's small files, named relative to its data folder. Writing goes to a
 * temporary file beside the target, which is then renamed over it, so a failed write leaves the
 * earlier content in place. write_file_replacing takes a full path and also serves files outside
 * the data folder.
 */
#include "app/state_file.h"

#include "app/client_folders.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace tavi {

std::string state_file_path(std::string_view name) {
    return platform::join_path(client_folders().data, name);
}

// A file that cannot be read and one that is not valid UTF-8 look the same to the caller: nullopt.
std::optional<std::string> read_state_file(std::string_view name) {
    auto content = platform::read_file(state_file_path(name));
    if (!content || !text::is_valid_utf8(*content)) return std::nullopt;
    return std::move(*content);
}

Status write_state_file(std::string_view name, std::string_view content) {
    (void)platform::create_folders(client_folders().data);
    // A folder that could not be created shows up here as a failed write, so the result above can
    // be dropped.
    return write_file_replacing(state_file_path(name), content);
}

Status write_file_replacing(std::string_view path, std::string_view content) {
    // The process id keeps two clients that write at the same moment off each other's file.
    const std::string temporary = std::string(path) + "." + std::to_string(platform::process_id()) + ".tmp";
    if (auto written = platform::write_file(temporary, content); !written) {
        (void)platform::remove_file(temporary);
        return written;
    }
    if (auto renamed = platform::rename_replacing(temporary, path); !renamed) {
        (void)platform::remove_file(temporary);
        return renamed;
    }
    return {};
}

}  // namespace tavi
