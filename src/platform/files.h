#pragma once
// Whole-file reads and writes, folders, renames. Errors are system error texts:
// the system's message followed by " (os error N)".
//
// What these create is private to the user: on Linux new files are 0600 and new folders 0700
// (before the umask); on Windows the per-user folders' own access lists already keep other
// users out.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavi::platform {

enum class FileKind { Missing, Regular, Directory, Link, Other };

// The kind of the entry itself (a symbolic link is Link, not followed). Missing also when its
// information cannot be read.
FileKind file_kind(std::string_view path);

// The size in bytes of the file (a symbolic link followed), or the system error text.
Result<uint64_t> file_size(std::string_view path);

// The whole file as bytes.
Result<std::string> read_file(std::string_view path);

// Creates or truncates the file and writes all of `content`.
Status write_file(std::string_view path, std::string_view content);

// Creates the file and writes all of `content`, failing when anything is at `path` already: a
// file, a folder or a symbolic link, which is never followed (Linux O_CREAT|O_EXCL|O_NOFOLLOW,
// Windows CREATE_NEW).
Status create_new_file(std::string_view path, std::string_view content);

// Appends `content` to the file, creating it when missing. The file is opened and closed by this
// call and shared so that other processes may read, write and delete it meanwhile. Linux: a
// symbolic link at `path` is not followed; the append fails.
Status append_file(std::string_view path, std::string_view content);

// Creates the folder and every missing parent; an existing folder is success.
Status create_folders(std::string_view path);

Status remove_file(std::string_view path);

// Makes the file's content reach the disk before the call returns (Linux fsync, Windows
// FlushFileBuffers), so that a rename that follows never names a file that a power cut emptied.
Status flush_file(std::string_view path);

// Sets the file's content on its way to the disk without waiting for it (Linux
// sync_file_range), so that a flush_file after other work finds little left to write. Windows:
// nothing; FlushFileBuffers does it all.
void start_flushing_file(std::string_view path);

// Makes the renames and removals made in the folder so far reach the disk (Linux: fsync of the
// folder). Windows: nothing to do, its renames are written through (rename_replacing).
Status flush_folder(std::string_view path);

// Renames `from` to `to`, replacing a file at `to`. Windows: written through to the disk before
// it returns.
Status rename_replacing(std::string_view from, std::string_view to);

// Replaces the content of the file at `path` through a temporary file beside it
// ("<path>.<pid>.tmp", made afresh, so private like every file the client creates) renamed over
// the old one: a reader, a crash or a full disk mid-write meets the old content or the new, never
// a torn file. The temporary file is removed again when either step fails.
Status write_file_replacing(std::string_view path, std::string_view content);

// How keep_as_backup kept the file.
enum class BackupKind {
    Linked,  // `target` still names the file too; only its replacement takes the name away
    Moved,   // `target` names nothing until something is moved there
};

// Gives the file at `target` the name `backup` as well (which must not exist), for an update's
// file swap. Linux: a hard link, so that the one rename that follows replaces `target` and the
// name holds a working file at every instant, even when the process is killed between the two
// steps; a file system without hard links falls back to a rename. Windows: a rename; a running
// executable or loaded library may be renamed away but not replaced, so the staged file can
// take the name only after the old one has left it, and a kill between the two leaves the
// target missing until the backup is moved back.
Result<BackupKind> keep_as_backup(std::string_view target, std::string_view backup);

// The bytes that this user may still write to the file system that holds `path`.
Result<uint64_t> available_space(std::string_view path);

// The names in a folder (without "." and ".."), in no particular order.
Result<std::vector<std::string>> folder_entries(std::string_view path);

// How long ago the entry (itself, not a link's target) was last modified.
Result<std::chrono::seconds> time_since_modified(std::string_view path);

// The system's error text for an error number: "<message> (os error N)".
std::string system_error_text(int code);

}  // namespace tavi::platform
