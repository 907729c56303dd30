#pragma once
// What every window of the kits shares: the executable's instance, the registration of a window
// class, and finding the object a window procedure serves.

#include <windows.h>

#include "common/result.h"

namespace tavi::platform {

inline HINSTANCE instance() { return GetModuleHandleW(nullptr); }

// How the windows of a class look before their owner paints them.
struct WindowClassLook {
    HICON icon = nullptr;
    HICON small_icon = nullptr;
    HBRUSH background = nullptr;
};

// Registers the class `name` of this executable with the arrow cursor; a class registered
// before (a second loop or tray kit in the same process) is no failure.
Status register_window_class(const wchar_t* name, WNDPROC procedure, const WindowClassLook& look = {});

// Stores the object named in CreateWindowExW's last argument with its window at WM_NCCREATE, and
// finds it again for every later message; null before WM_NCCREATE and after the owner cleared it.
template <class Owner>
Owner* owner_of(HWND window, UINT message, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        return owner;
    }
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace tavi::platform
