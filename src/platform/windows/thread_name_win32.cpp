#include "platform/thread_name.h"

#include <windows.h>

#include <string>

namespace tavi::platform {

// SetThreadDescription exists from Windows 10 1607 on; it is looked up so that an older
// kernel32 only leaves the thread unnamed.
void name_this_thread(const char* name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    auto set_description =
        reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set_description == nullptr) return;
    const std::string narrow(name);
    const std::wstring wide(narrow.begin(), narrow.end());  // the names are ASCII
    set_description(GetCurrentThread(), wide.c_str());
}

}  // namespace tavi::platform
