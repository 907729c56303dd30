#pragma once
// Handing the foreground to another process of the user's.
// Windows: a background process may bring its window to the front only when the foreground
// process allows it; AllowSetForegroundWindow(ASFW_ANY) does. Linux: nothing to allow (the
// window manager's focus-stealing prevention goes by the request's timestamp instead).

namespace tavi::platform {

// Lets whichever process is told next bring its window to the front. Failure is harmless: the
// other window then only flashes in the taskbar.
void allow_foreground_hand_off();

}  // namespace tavi::platform
