#pragma once
// The key reader: the physical state of one key, system-wide, whichever window has the focus.
// The push-to-talk monitor owns one and calls it from its own thread only.
// Windows: GetAsyncKeyState. Linux: XQueryKeymap on the reader's own X connection, with XInput 2
// for the extra mouse buttons.

#include <cstdint>

namespace tavi {

class KeyReader {
public:
    virtual ~KeyReader() = default;
    // Whether the key with this Windows virtual-key code is held down now.
    virtual bool is_key_down(uint8_t virtual_key) = 0;
};

}  // namespace tavi
