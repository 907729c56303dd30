#pragma once
// Owners of Win32 handles (platform/unique_handle.h): kernel handles (files, processes, threads,
// pipes) closed with CloseHandle, and memory the system allocated for the caller, freed with
// LocalFree. Winsock sockets have theirs beside the TCP code (tcp_winsock.cpp).

#include <windows.h>

#include "platform/unique_handle.h"

namespace tavi::platform {

// Kernel functions report "no handle" as null or as INVALID_HANDLE_VALUE, by function.
struct KernelHandleTraits {
    using Value = HANDLE;
    static constexpr Value invalid() { return nullptr; }
    static bool is_valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) { CloseHandle(handle); }
};

using Handle = UniqueHandle<KernelHandleTraits>;

namespace handle_detail {
template <class T>
void free_local(T* memory) {
    LocalFree(memory);
}
}  // namespace handle_detail

// Memory from FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER), CommandLineToArgvW, ...
template <class T>
using LocalMemory = UniqueHandle<ReleasedBy<T, handle_detail::free_local<T>>>;

}  // namespace tavi::platform
