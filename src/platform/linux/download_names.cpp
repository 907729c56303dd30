#include "platform/linux/download_names.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/folders.h"

namespace tavi::platform {

namespace {

constexpr unsigned MAX_NUMBERED_NAMES = 10000;
// The longest file name the usual Linux file systems take (NAME_MAX), in bytes.
constexpr size_t MAX_NAME_BYTES = 255;
// An "extension" longer than this is part of the name rather than a type ("a.very.long.title").
constexpr size_t MAX_EXTENSION_BYTES = 32;

// Where a name's extension begins ("report.tar.gz": at ".tar.gz"), or its end when it has none
// that a shortened name could keep.
size_t extension_start(std::string_view name) {
    const size_t first = name.find('.', 1);
    if (first != std::string_view::npos && name.size() - first <= MAX_EXTENSION_BYTES) return first;
    const size_t last = name.rfind('.');
    if (last != std::string_view::npos && last > 0 && name.size() - last <= MAX_EXTENSION_BYTES) return last;
    return name.size();
}

// The text cut to at most `bytes` bytes, never inside a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    const size_t slash = suggested.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
    std::string out;
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    }
    const size_t first = out.find_first_not_of(". ");
    out = first == std::string::npos ? std::string() : out.substr(first);
    return out.empty() ? "download" : out;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
    const std::string number = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
    if (name.size() + number.size() <= MAX_NAME_BYTES) {
        // The extension is the part from the first dot: "report (2).tar.gz".
        const size_t dot = name.find('.', 1);
        const size_t split = dot == std::string_view::npos ? name.size() : dot;
        return std::string(name.substr(0, split)) + number + std::string(name.substr(split));
    }
    // Too long for the file system: the stem is cut so that stem, number and extension fit.
    const size_t split = extension_start(name);
    const std::string_view extension = name.substr(split);
    const size_t room = MAX_NAME_BYTES - number.size() - extension.size();
    return std::string(utf8_prefix(name.substr(0, split), room)) + number + std::string(extension);
}

std::optional<std::string> reserve_download_path(const std::string& folder, std::string_view name) {
    for (unsigned n = 0; n < MAX_NUMBERED_NAMES; ++n) {
        const std::string path = join_path(folder, numbered_download_name(name, n));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tavi::platform
