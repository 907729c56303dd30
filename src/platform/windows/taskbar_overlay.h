#pragma once
// The unread badge on the main window's taskbar button: ITaskbarList3::SetOverlayIcon with the
// badge's small picture and its description, cleared with a null icon.
//
// The shell takes overlays only for a button that exists: a hidden window has none, and the
// shell announces a new one with the registered "TaskbarButtonCreated" message, on which the
// last badge is given again. Main thread only; COM is used in the thread's apartment.

#include <windows.h>

#include <shobjidl.h>

#include <string>

#include "kits/window_kit.h"
#include "platform/windows/window_handle.h"

namespace tavi::platform {

class TaskbarOverlay {
public:
    TaskbarOverlay() = default;
    ~TaskbarOverlay();
    TaskbarOverlay(const TaskbarOverlay&) = delete;
    TaskbarOverlay& operator=(const TaskbarOverlay&) = delete;

    // Keeps the badge and gives it to the button of `window`; count 0 clears the overlay.
    void show(HWND window, const WindowBadge& badge);
    // Gives the kept badge again (the button was made anew); nothing while there is none.
    void show_again(HWND window);

private:
    void apply(HWND window);
    ITaskbarList3* taskbar();

    ITaskbarList3* taskbar_ = nullptr;  // made on first use
    bool taskbar_failed_ = false;
    IconHandle icon_;
    std::wstring description_;
    bool has_badge_ = false;
};

}  // namespace tavi::platform
