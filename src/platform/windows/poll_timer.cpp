#include "platform/windows/poll_timer.h"

namespace tavi::platform {
namespace {

// Declared by newer Windows headers only.
constexpr DWORD HIGH_RESOLUTION_TIMER_FLAG = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

// A timer's due time is counted in 100-nanosecond units; a negative one is relative to now.
constexpr LONGLONG TICKS_PER_MILLISECOND = 10'000;

}  // namespace

PollWait choose_poll_wait(bool timer_made, bool under_wine) {
    return timer_made && !under_wine ? PollWait::HighResolutionTimer : PollWait::Sleep;
}

bool running_under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

PollTimer::PollTimer() {
    const bool wine = running_under_wine();
    if (!wine) timer_ = Handle(CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER_FLAG, TIMER_ALL_ACCESS));
    wait_ = choose_poll_wait(timer_.valid(), wine);
}

void PollTimer::wait(std::chrono::milliseconds period) {
    if (wait_ == PollWait::HighResolutionTimer) {
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>(period.count()) * TICKS_PER_MILLISECOND;
        if (SetWaitableTimerEx(timer_.get(), &due, 0, nullptr, nullptr, nullptr, 0) &&
            WaitForSingleObject(timer_.get(), INFINITE) == WAIT_OBJECT_0) {
            return;
        }
    }
    Sleep(static_cast<DWORD>(period.count()));
}

}  // namespace tavi::platform
