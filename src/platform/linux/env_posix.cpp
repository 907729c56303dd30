#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "platform/env.h"
#include "platform/files.h"

namespace tavi::platform {

std::optional<std::string> get_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !text::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

void set_env(std::string_view name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(std::string(name).c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(std::string(name).c_str());
    }
}

Result<std::string> executable_path() {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return failure(system_error_text(errno));
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

}  // namespace tavi::platform
