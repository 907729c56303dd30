/*
 * Fills in and registers a Win32 window class for this executable, turning a failure into a Status
 * with the system's error text.
 */
#include "platform/windows/window_class.h"

#include "platform/files.h"

namespace tavi::platform {

Status register_window_class(const wchar_t* name, WNDPROC procedure, const WindowClassLook& look) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance();
    window_class.lpszClassName = name;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = look.icon;
    window_class.hIconSm = look.small_icon;
    window_class.hbrBackground = look.background;
    if (RegisterClassExW(&window_class) != 0) return {};
    const DWORD error = GetLastError();
    // The earlier registration stays in force: the procedure and look passed this time are not
    // applied.
    if (error == ERROR_CLASS_ALREADY_EXISTS) return {};
    return failure(system_error_text(static_cast<int>(error)));
}

}  // namespace tavi::platform
