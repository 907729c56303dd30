#pragma once
// RAII owners of user-interface handles: windows, icons, menus.

#include <windows.h>

#include <utility>

namespace tavi::platform {

template <class Raw, BOOL(WINAPI* Destroy)(Raw)>
class UiHandle {
public:
    UiHandle() = default;
    explicit UiHandle(Raw raw) : raw_(raw) {}
    ~UiHandle() { reset(); }
    UiHandle(UiHandle&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    UiHandle& operator=(UiHandle&& other) noexcept {
        if (this != &other) {
            reset();
            raw_ = std::exchange(other.raw_, nullptr);
        }
        return *this;
    }
    UiHandle(const UiHandle&) = delete;
    UiHandle& operator=(const UiHandle&) = delete;

    Raw get() const { return raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    void reset() {
        if (raw_ != nullptr) Destroy(std::exchange(raw_, nullptr));
    }

private:
    Raw raw_ = nullptr;
};

using WindowHandle = UiHandle<HWND, DestroyWindow>;
using IconHandle = UiHandle<HICON, DestroyIcon>;
using MenuHandle = UiHandle<HMENU, DestroyMenu>;

}  // namespace tavi::platform
