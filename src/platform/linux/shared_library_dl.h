#pragma once
// Shared libraries opened at run time with dlopen: a system library by its name, or a file by
// its full path.
//
// A library stays loaded until the process ends: its code may be running on any thread (GTK's,
// WebKit's) up to the last moment, so nothing here ever calls dlclose. Every symbol is bound at
// open (RTLD_NOW), so a missing one is an error of the open and not a crash later; the library's
// symbols stay its own (RTLD_LOCAL). Any thread.

#include <string>

#include "common/result.h"

namespace tavi::platform {

class SharedLibrary {
public:
    // dlopen(name): a system library looked up the system's way. The error names the library
    // and carries dlerror()'s text.
    [[nodiscard]] static Result<SharedLibrary> open(const std::string& name);

    // dlopen(path) of the file at that full path, known to errors by `name`; dlerror()'s text,
    // which the error carries, names the path.
    [[nodiscard]] static Result<SharedLibrary> open_file(const std::string& path, std::string name);

    // The address of an exported symbol; the error names it and the library.
    [[nodiscard]] Result<void*> symbol(const char* name) const;

private:
    SharedLibrary(void* handle, std::string name);

    void* handle_;
    std::string name_;
};

}  // namespace tavi::platform
