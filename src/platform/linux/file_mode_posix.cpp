#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/file_mode.h"
#include "platform/files.h"

namespace tavi::platform {

Status copy_file_mode(std::string_view from, std::string_view to) {
    struct stat info{};
    if (::stat(std::string(from).c_str(), &info) != 0) return failure(system_error_text(errno));
    if (::chmod(std::string(to).c_str(), info.st_mode & 07777) != 0) return failure(system_error_text(errno));
    return {};
}

}  // namespace tavi::platform
