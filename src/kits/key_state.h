#pragma once
// The real key reader of this platform, for the push-to-talk monitor.
//
// Windows: GetAsyncKeyState (most significant bit: down now).
// Linux: XQueryKeymap on the reader's own X connection, each virtual-key code mapped to a keysym
// and from there to the server's keycode; the mouse buttons through XInput 2 (XIQueryPointer on
// the master pointer), extra buttons 8 and 9 included. Without a display nothing reads as down.

#include <memory>

#include "kits/key_reader.h"

namespace tavi::platform {

// Opens the reader. Call it on the thread that will use the reader: on Linux its X connection
// belongs to that thread alone.
std::unique_ptr<KeyReader> open_key_reader();

}  // namespace tavi::platform
