#include "kits/key_state.h"

#include <windows.h>

#include "platform/windows/handle.h"

namespace tavi::platform {
namespace {

// Reads GetAsyncKeyState, and waits between reads on a periodic waitable timer: the thread wakes
// once per period, where a relative sleep of the period (std::this_thread::sleep_for) wakes about
// twice as often under Wine. An interrupt ends the wait at once.
class AsyncKeyStateReader final : public KeyReader {
public:
    AsyncKeyStateReader()
        : timer_(CreateWaitableTimerW(nullptr, FALSE, nullptr)), interrupted_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

    bool is_key_down(uint8_t virtual_key) override {
        // The low bit (pressed since the last call) is ignored: only "down now" counts.
        return (static_cast<unsigned short>(GetAsyncKeyState(virtual_key)) & 0x8000u) != 0;
    }

    void wait_for_input(std::chrono::milliseconds poll_period) override {
        if (poll_period != armed_period_ && !arm(poll_period)) {
            Sleep(static_cast<DWORD>(poll_period.count()));  // no timer: one sleep of the period
            return;
        }
        const HANDLE either[] = {timer_.get(), interrupted_.get()};
        WaitForMultipleObjects(2, either, FALSE, INFINITE);
    }

    void interrupt() override {
        if (interrupted_) SetEvent(interrupted_.get());
    }

private:
    bool arm(std::chrono::milliseconds period) {
        armed_period_ = {};
        if (!timer_ || !interrupted_ || period.count() <= 0) return false;
        LARGE_INTEGER first{};
        first.QuadPart = -static_cast<LONGLONG>(period.count()) * 10'000;  // relative, in 100 ns
        if (!SetWaitableTimer(timer_.get(), &first, static_cast<LONG>(period.count()), nullptr, nullptr, FALSE)) {
            return false;
        }
        armed_period_ = period;
        return true;
    }

    Handle timer_;
    Handle interrupted_;
    std::chrono::milliseconds armed_period_{};
};

}  // namespace

std::unique_ptr<KeyReader> open_key_reader() {
    return std::make_unique<AsyncKeyStateReader>();
}

}  // namespace tavi::platform
