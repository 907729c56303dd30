#pragma once
// Whole-file reads and writes, folders, renames. Errors are system error texts:
// the system's message followed by " (os error N)".

#include <string>
#include <string_view>

#include "common/result.h"

namespace tavi::platform {

enum class FileKind { Missing, Regular, Directory, Link, Other };

// The kind of the entry itself (a symbolic link is Link, not followed). Missing also when its
// information cannot be read.
FileKind file_kind(std::string_view path);

// The whole file as bytes.
Result<std::string> read_file(std::string_view path);

// Creates or truncates the file and writes all of `content`.
Status write_file(std::string_view path, std::string_view content);

// Appends `content` to the file, creating it when missing. The file is opened and closed by this
// call and shared so that other processes may read, write and delete it meanwhile.
Status append_file(std::string_view path, std::string_view content);

// Creates the folder and every missing parent; an existing folder is success.
Status create_folders(std::string_view path);

Status remove_file(std::string_view path);

// Renames `from` to `to`, replacing a file at `to`.
Status rename_replacing(std::string_view from, std::string_view to);

// The system's error text for an error number: "<message> (os error N)".
std::string system_error_text(int code);

}  // namespace tavi::platform
