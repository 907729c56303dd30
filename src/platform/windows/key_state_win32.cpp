#include "kits/key_state.h"

#include <windows.h>

#include "platform/windows/poll_timer.h"

namespace tavi::platform {
namespace {

class AsyncKeyStateReader final : public KeyReader {
public:
    bool is_key_down(uint8_t virtual_key) override {
        // The low bit (pressed since the last call) is ignored: only "down now" counts.
        return (static_cast<unsigned short>(GetAsyncKeyState(virtual_key)) & 0x8000u) != 0;
    }

    // One period of the poll timer (poll_timer.h). Under Wine, where it is one Sleep, the
    // portable sleep (std::this_thread::sleep_for) would wake the thread about twice as often.
    // An interrupt takes effect at the next pass.
    void wait_for_input(std::chrono::milliseconds poll_period) override { timer_.wait(poll_period); }

private:
    PollTimer timer_;
};

}  // namespace

std::unique_ptr<KeyReader> open_key_reader() { return std::make_unique<AsyncKeyStateReader>(); }

}  // namespace tavi::platform

namespace tavi::platform {

std::unique_ptr<ShortcutsPortal> open_shortcuts_portal() { return nullptr; }

}  // namespace tavi::platform
