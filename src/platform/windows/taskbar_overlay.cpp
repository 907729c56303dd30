#include "platform/windows/taskbar_overlay.h"

#include "platform/windows/icon_from_rgba.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {

TaskbarOverlay::~TaskbarOverlay() {
    if (taskbar_ != nullptr) taskbar_->Release();
}

void TaskbarOverlay::show(HWND window, const WindowBadge& badge) {
    if (badge.count == 0 || badge.size == 0 || badge.pixels.size() != size_t{badge.size} * badge.size * 4) {
        icon_ = IconHandle();
        description_.clear();
        has_badge_ = false;
    } else {
        auto icon = icon_from_rgba(badge.pixels.data(), badge.size);
        if (!icon) return;  // the overlay shown stays
        icon_ = std::move(*icon);
        description_ = to_wide(badge.description);
        has_badge_ = true;
    }
    apply(window);
}

void TaskbarOverlay::show_again(HWND window) {
    if (has_badge_) apply(window);
}

void TaskbarOverlay::apply(HWND window) {
    ITaskbarList3* list = taskbar();
    if (list == nullptr) return;
    // A button that does not exist yet refuses it; TaskbarButtonCreated brings it back here.
    (void)list->SetOverlayIcon(window, has_badge_ ? icon_.get() : nullptr, has_badge_ ? description_.c_str() : L"");
}

ITaskbarList3* TaskbarOverlay::taskbar() {
    if (taskbar_ != nullptr || taskbar_failed_) return taskbar_;
    // The view has put the thread in an apartment already; where it has not, this does (and the
    // apartment lasts as long as the thread).
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    void* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &made)) ||
        made == nullptr) {
        taskbar_failed_ = true;
        return nullptr;
    }
    taskbar_ = static_cast<ITaskbarList3*>(made);
    if (FAILED(taskbar_->HrInit())) {
        taskbar_->Release();
        taskbar_ = nullptr;
        taskbar_failed_ = true;
    }
    return taskbar_;
}

}  // namespace tavi::platform
