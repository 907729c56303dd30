#pragma once
// The key reader: the physical state of one key, system-wide, whichever window has the focus,
// and a way to wait until the keys may have changed. The push-to-talk monitor owns one and calls
// it from its own thread only; interrupt() alone may be called from any thread.
//
// Windows: GetAsyncKeyState; waiting is one period of a high-resolution timer (one Sleep under
// Wine and where the system has no such timer).
// Linux: XQueryKeymap on the reader's own X connection, with XInput 2 for the extra mouse
// buttons; waiting sleeps until an XInput 2 raw key or button event arrives on that connection.

#include <chrono>
#include <cstdint>
#include <thread>

namespace tavi {

class KeyReader {
public:
    virtual ~KeyReader() = default;
    // Whether the key with this Windows virtual-key code is held down now.
    virtual bool is_key_down(uint8_t virtual_key) = 0;

    // Returns when a key may have changed since the last read, or at the latest when interrupt()
    // is called. A reader that cannot tell when keys change polls: it sleeps `poll_period`, and
    // an interrupt takes effect at the next pass. A spurious return is harmless.
    virtual void wait_for_input(std::chrono::milliseconds poll_period) { std::this_thread::sleep_for(poll_period); }

    // Ends the wait under way, or else the next one, early. Any thread.
    virtual void interrupt() {}

    // Push-to-talk went off: let go of what watching a key holds (a desktop's shortcut session).
    // The next read after it starts afresh.
    virtual void stand_down() {}
};

}  // namespace tavi
