// Run-time loading with dlopen.

#include "platform/linux/shared_library_dl.h"

#include <dlfcn.h>

#include <utility>

namespace tavi::platform {
namespace {

// dlerror clears its message as it returns it, so this works once per failure, before any other dl
// call on the thread.
std::string last_dl_error() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

}  // namespace

SharedLibrary::SharedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}

// The name doubles as the path: dlopen searches the system's library folders when it holds no
// slash.
Result<SharedLibrary> SharedLibrary::open(const std::string& name) { return open_file(name, name); }

Result<SharedLibrary> SharedLibrary::open_file(const std::string& path, std::string name) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return failure("cannot load " + name + ": " + last_dl_error());
    return SharedLibrary(handle, std::move(name));
}

Result<void*> SharedLibrary::symbol(const char* name) const {
    // Drops any message left by an earlier call, which would otherwise be taken for a failure of
    // this lookup.
    dlerror();  // a symbol may be null itself; only dlerror tells a failure apart
    void* address = dlsym(handle_, name);
    if (const char* error = dlerror(); error != nullptr) {
        return failure("cannot find " + std::string(name) + " in " + name_ + ": " + error);
    }
    return address;
}

}  // namespace tavi::platform
