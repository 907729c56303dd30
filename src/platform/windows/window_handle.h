#pragma once
// Owners of user-interface handles (platform/unique_handle.h): windows, icons, menus, each
// released by its own Destroy function.

#include <windows.h>

#include "platform/unique_handle.h"

namespace tavi::platform {

template <class Raw, BOOL(WINAPI* Destroy)(Raw)>
struct DestroyedBy {
    using Value = Raw;
    static constexpr Value invalid() { return nullptr; }
    static void close(Value value) { Destroy(value); }
};

using WindowHandle = UniqueHandle<DestroyedBy<HWND, DestroyWindow>>;
using IconHandle = UniqueHandle<DestroyedBy<HICON, DestroyIcon>>;
using MenuHandle = UniqueHandle<DestroyedBy<HMENU, DestroyMenu>>;

}  // namespace tavi::platform
