#pragma once
// The real key reader of this platform, for the push-to-talk monitor.
//
// Windows: GetAsyncKeyState (most significant bit: down now), read every poll period.
// Linux: XQueryKeymap on the reader's own X connection, each virtual-key code mapped to a keysym
// and from there to the server's keycode; the mouse buttons through XInput 2 (XIQueryPointer on
// the master pointer), extra buttons 8 and 9 included. The reader sleeps until an XInput 2 raw
// key or button event (selected on the root window, which needs no grab) says that something
// changed. Without a display nothing reads as down and the reader sleeps until interrupted.

#include <memory>

#include "kits/key_reader.h"
#include "kits/shortcuts_portal.h"

namespace tavi::platform {

// Opens the reader. Call it on the thread that will use the reader: on Linux its X connection
// belongs to that thread alone. On Linux open it only once the window kit has opened its own
// display: Xlib's global state must not be set up by two threads at once.
std::unique_ptr<KeyReader> open_key_reader();

// Opens a client of the desktop's global-shortcuts service, on the thread that will use it (the
// monitor's). It talks to nothing before its first bind(). Linux: the GlobalShortcuts portal on
// the session bus. Windows: none.
std::unique_ptr<ShortcutsPortal> open_shortcuts_portal();

}  // namespace tavi::platform
