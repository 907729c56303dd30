#pragma once
// Whole-file reads and writes, folders, renames. Errors are system error texts:
// the system's message followed by " (os error N)".
//
// What these create is private to the user: on Linux new files are 0600 and new folders 0700
// (before the umask); on Windows the per-user folders' own access lists already keep other
// users out.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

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

// The names in a folder (without "." and ".."), in no particular order.
Result<std::vector<std::string>> folder_entries(std::string_view path);

// How long ago the entry (itself, not a link's target) was last modified.
Result<std::chrono::seconds> time_since_modified(std::string_view path);

// The system's error text for an error number: "<message> (os error N)".
std::string system_error_text(int code);

}  // namespace tavi::platform
