#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/linux/unique_fd.h"

namespace tavi::platform {

namespace {

Status write_whole(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

// Files and folders the client creates are its user's alone: the data folder holds the instance
// token, which lets whoever reads it hand links to this user's client.
constexpr mode_t PRIVATE_FILE_MODE = 0600;
constexpr mode_t PRIVATE_FOLDER_MODE = 0700;

Status open_and_write(std::string_view path, int flags, std::string_view content) {
    const UniqueFd fd(::open(std::string(path).c_str(), flags | O_CLOEXEC, PRIVATE_FILE_MODE));
    if (!fd.valid()) return failure(system_error_text(errno));
    return write_whole(fd.get(), content);
}

}  // namespace

std::string system_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

FileKind file_kind(std::string_view path) {
    struct stat info{};
    if (::lstat(std::string(path).c_str(), &info) != 0) return FileKind::Missing;
    if (S_ISREG(info.st_mode)) return FileKind::Regular;
    if (S_ISDIR(info.st_mode)) return FileKind::Directory;
    if (S_ISLNK(info.st_mode)) return FileKind::Link;
    return FileKind::Other;
}

Result<uint64_t> file_size(std::string_view path) {
    struct stat info{};
    if (::stat(std::string(path).c_str(), &info) != 0) return failure(system_error_text(errno));
    return static_cast<uint64_t>(info.st_size);
}

Result<std::string> read_file(std::string_view path) {
    const UniqueFd fd(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return failure(system_error_text(errno));
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        if (got == 0) return content;
        content.append(buffer, static_cast<size_t>(got));
    }
}

Status write_file(std::string_view path, std::string_view content) {
    return open_and_write(path, O_WRONLY | O_CREAT | O_TRUNC, content);
}

Status create_new_file(std::string_view path, std::string_view content) {
    return open_and_write(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, content);
}

Status append_file(std::string_view path, std::string_view content) {
    // A link planted in the file's place would send the lines wherever it points.
    return open_and_write(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, content);
}

Status create_folders(std::string_view path) {
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        partial = std::string(path.substr(0, slash));
        start = slash + 1;
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), PRIVATE_FOLDER_MODE) != 0 && errno != EEXIST)
            return failure(system_error_text(errno));
    }
    struct stat info{};
    if (::stat(std::string(path).c_str(), &info) != 0) return failure(system_error_text(errno));
    if (!S_ISDIR(info.st_mode)) return failure(system_error_text(ENOTDIR));
    return {};
}

Status remove_file(std::string_view path) {
    if (::unlink(std::string(path).c_str()) != 0) return failure(system_error_text(errno));
    return {};
}

namespace {

Status open_and_flush(std::string_view path, int flags) {
    const UniqueFd fd(::open(std::string(path).c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return failure(system_error_text(errno));
    if (::fsync(fd.get()) != 0) return failure(system_error_text(errno));
    return {};
}

}  // namespace

Status flush_file(std::string_view path) { return open_and_flush(path, 0); }

Status flush_folder(std::string_view path) { return open_and_flush(path, O_DIRECTORY); }

void start_flushing_file(std::string_view path) {
    const UniqueFd fd(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // Only a head start: whatever this does not write, flush_file does.
    if (fd.valid()) (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Status rename_replacing(std::string_view from, std::string_view to) {
    if (::rename(std::string(from).c_str(), std::string(to).c_str()) != 0) return failure(system_error_text(errno));
    return {};
}

Result<BackupKind> keep_as_backup(std::string_view target, std::string_view backup) {
    const std::string from(target);
    const std::string to(backup);
    if (::link(from.c_str(), to.c_str()) == 0) return BackupKind::Linked;
    // EPERM and EOPNOTSUPP: a file system that has no hard links (FAT, some network and FUSE ones).
    if (errno != EPERM && errno != EOPNOTSUPP) return failure(system_error_text(errno));
    if (::rename(from.c_str(), to.c_str()) != 0) return failure(system_error_text(errno));
    return BackupKind::Moved;
}

Result<uint64_t> available_space(std::string_view path) {
    struct statvfs info{};
    if (::statvfs(std::string(path).c_str(), &info) != 0) return failure(system_error_text(errno));
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

Result<std::vector<std::string>> folder_entries(std::string_view path) {
    DIR* folder = ::opendir(std::string(path).c_str());
    if (folder == nullptr) return failure(system_error_text(errno));
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    return names;
}

Result<std::chrono::seconds> time_since_modified(std::string_view path) {
    struct stat info{};
    if (::lstat(std::string(path).c_str(), &info) != 0) return failure(system_error_text(errno));
    const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - modified);
}

}  // namespace tavi::platform
