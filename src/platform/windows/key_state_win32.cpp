#include "kits/key_state.h"

#include <windows.h>

namespace tavi::platform {
namespace {

class AsyncKeyStateReader final : public KeyReader {
public:
    bool is_key_down(uint8_t virtual_key) override {
        // The low bit (pressed since the last call) is ignored: only "down now" counts.
        return (static_cast<unsigned short>(GetAsyncKeyState(virtual_key)) & 0x8000u) != 0;
    }

    // One Sleep of the period wakes the thread once per period. Under Wine the portable sleep
    // (std::this_thread::sleep_for) wakes it about twice as often, and so does a wait on a
    // periodic waitable timer (the wait's own round trip to wineserver). An interrupt takes
    // effect at the next pass.
    void wait_for_input(std::chrono::milliseconds poll_period) override {
        Sleep(static_cast<DWORD>(poll_period.count()));
    }
};

}  // namespace

std::unique_ptr<KeyReader> open_key_reader() {
    return std::make_unique<AsyncKeyStateReader>();
}

}  // namespace tavi::platform

namespace tavi::platform {

std::unique_ptr<ShortcutsPortal> open_shortcuts_portal() {
    return nullptr;
}

}  // namespace tavi::platform
