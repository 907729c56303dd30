#pragma once
// Shared libraries opened at run time with dlopen: a system library by its name, or a shared
// object whose bytes the executable carries, through an anonymous memory file.
//
// A library stays loaded until the process ends: its code may be running on any thread (GTK's,
// WebKit's) up to the last moment, so nothing here ever calls dlclose. Every symbol is bound at
// open (RTLD_NOW), so a missing one is an error of the open and not a crash later; the library's
// symbols stay its own (RTLD_LOCAL). Any thread.

#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/linux/unique_fd.h"

namespace tavi::platform {

class SharedLibrary {
public:
    // dlopen(name); the error names the library and carries dlerror()'s text.
    [[nodiscard]] static Result<SharedLibrary> open(const std::string& name);

    // Writes `bytes` (a whole shared object) to a close-on-exec memory file called `name` and
    // opens it as /proc/<pid>/fd/<n>. The file stays open with the library, so that debuggers and
    // sanitizer reports can read the code under that path.
    [[nodiscard]] static Result<SharedLibrary> open_in_memory(const std::string& name,
                                                              std::span<const unsigned char> bytes);

    // The address of an exported symbol; the error names it and the library.
    [[nodiscard]] Result<void*> symbol(const char* name) const;

private:
    SharedLibrary(void* handle, std::string name, UniqueFd file);

    void* handle_;
    std::string name_;
    UniqueFd file_;
};

}  // namespace tavi::platform
