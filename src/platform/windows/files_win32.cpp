#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/windows/handle.h"
#include "platform/windows/path_root.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {

namespace {

Status write_whole(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr)) return last_error();
        content.remove_prefix(written);
    }
    return {};
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::wstring system_message(DWORD code) {
    LocalMemory<wchar_t> message;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(message.out()), 0, nullptr);
    std::wstring text = length > 0 && message ? std::wstring(message.get(), length) : std::wstring();
    // The message ends with a line break; the sentence itself, its final period included, stays.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return text;
}

std::string system_error_text(int code) {
    const std::wstring text = system_message(static_cast<DWORD>(code));
    return (text.empty() ? std::string("Unknown error") : to_utf8(text)) + " (os error " + std::to_string(code) + ")";
}

std::string last_error_text() { return system_error_text(static_cast<int>(GetLastError())); }

std::unexpected<std::string> last_error() { return failure(last_error_text()); }

FileKind file_kind(std::string_view path) {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    return FileKind::Regular;
}

Result<uint64_t> file_size(std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data)) return last_error();
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Result<std::string> read_file(std::string_view path) {
    Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return last_error();
        if (got == 0) return content;
        content.append(buffer, got);
    }
}

Status write_file(std::string_view path, std::string_view content) {
    Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    return write_whole(file.get(), content);
}

Status create_new_file(std::string_view path, std::string_view content) {
    Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return last_error();
    return write_whole(file.get(), content);
}

Status append_file(std::string_view path, std::string_view content) {
    Handle file(CreateFileW(to_wide(path).c_str(), FILE_APPEND_DATA, SHARE_ALL, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    return write_whole(file.get(), content);
}

Status create_folders(std::string_view path) {
    const std::wstring wide = to_wide(path);
    for (size_t i = path_root_length(wide) + 1; i <= wide.size(); ++i) {
        if (i < wide.size() && !is_path_separator(wide[i])) continue;
        const std::wstring partial = wide.substr(0, i);
        if (partial.empty() || is_path_separator(partial.back()) || partial.back() == L':') continue;
        if (!CreateDirectoryW(partial.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return last_error();
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return failure(system_error_text(ERROR_DIRECTORY));
    return {};
}

Status remove_file(std::string_view path) {
    if (!DeleteFileW(to_wide(path).c_str())) return last_error();
    return {};
}

Status flush_file(std::string_view path) {
    // FlushFileBuffers needs a handle that may write.
    Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return last_error();
    if (!FlushFileBuffers(file.get())) return last_error();
    return {};
}

Status flush_folder(std::string_view) { return {}; }

void start_flushing_file(std::string_view) {}

// A move that reaches the disk before it returns, so that after a power cut the name holds what
// it was last given.
constexpr DWORD DURABLE_MOVE = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

Status rename_replacing(std::string_view from, std::string_view to) {
    if (!MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), DURABLE_MOVE)) return last_error();
    return {};
}

Result<BackupKind> keep_as_backup(std::string_view target, std::string_view backup) {
    // The running executable cannot be replaced in place, only renamed away; see files.h.
    if (!MoveFileExW(to_wide(target).c_str(), to_wide(backup).c_str(), DURABLE_MOVE)) return last_error();
    return BackupKind::Moved;
}

Result<uint64_t> available_space(std::string_view path) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(to_wide(path).c_str(), &available, nullptr, nullptr)) return last_error();
    return available.QuadPart;
}

Result<std::vector<std::string>> folder_entries(std::string_view path) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = to_wide(path) + L"\\*";
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return last_error();
    std::vector<std::string> names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(to_utf8(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

Result<std::chrono::seconds> time_since_modified(std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data)) return last_error();
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return std::chrono::seconds((ticks(now) - ticks(data.ftLastWriteTime)) / 10'000'000);  // 100 ns ticks
}

}  // namespace tavi::platform
