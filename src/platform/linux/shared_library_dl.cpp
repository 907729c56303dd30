// Run-time loading with dlopen and memfd_create.

#include "platform/linux/shared_library_dl.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files.h"

namespace tavi::platform {
namespace {

std::string last_dl_error() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

Status write_all(int fd, std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return {};
}

// The path the library is known by. /proc/<pid>/fd/<n> rather than /proc/self/...: a debugger
// reading the process's list of libraries would otherwise open a descriptor of its own. Where
// /proc belongs to another pid namespace that path is not this file, and /proc/self is taken.
std::string path_of(int fd) {
    const std::string by_pid = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    struct stat named {};
    struct stat opened {};
    if (::stat(by_pid.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
        return by_pid;
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

SharedLibrary::SharedLibrary(void* handle, std::string name, UniqueFd file)
    : handle_(handle), name_(std::move(name)), file_(std::move(file)) {}

Result<SharedLibrary> SharedLibrary::open(const std::string& name) {
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return failure("cannot load " + name + ": " + last_dl_error());
    return SharedLibrary(handle, name, UniqueFd());
}

Result<SharedLibrary> SharedLibrary::open_in_memory(const std::string& name, std::span<const unsigned char> bytes) {
    UniqueFd file(memfd_create(name.c_str(), MFD_CLOEXEC));
    if (!file.valid()) return failure("cannot load " + name + ": memfd_create: " + system_error_text(errno));
    if (const Status written = write_all(file.get(), bytes); !written) {
        return failure("cannot load " + name + ": writing the memory file: " + written.error());
    }
    const std::string path = path_of(file.get());
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return failure("cannot load " + name + ": " + last_dl_error());
    return SharedLibrary(handle, name, std::move(file));
}

Result<void*> SharedLibrary::symbol(const char* name) const {
    dlerror();  // a symbol may be null itself; only dlerror tells a failure apart
    void* address = dlsym(handle_, name);
    if (const char* error = dlerror(); error != nullptr) {
        return failure("cannot find " + std::string(name) + " in " + name_ + ": " + error);
    }
    return address;
}

}  // namespace tavi::platform
