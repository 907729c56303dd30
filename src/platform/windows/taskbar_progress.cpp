#include "platform/windows/taskbar_progress.h"

#include <shobjidl.h>

namespace tavi::platform {
namespace {

// The shell's list, made on first use; none where it cannot be made.
ITaskbarList3* taskbar() {
    static ITaskbarList3* const list = []() -> ITaskbarList3* {
        // The view has put the thread in an apartment already; where it has not, this does.
        (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        void* made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &made)) ||
            made == nullptr) {
            return nullptr;
        }
        auto* created = static_cast<ITaskbarList3*>(made);
        if (FAILED(created->HrInit())) {
            created->Release();
            return nullptr;
        }
        return created;
    }();
    return list;
}

TaskProgressParts& parts() {
    static TaskProgressParts shown;
    return shown;
}

void apply(HWND window, const TaskProgress& progress) {
    ITaskbarList3* list = taskbar();
    if (list == nullptr || window == nullptr) return;
    switch (progress.state) {
        case TaskProgress::State::Hidden: (void)list->SetProgressState(window, TBPF_NOPROGRESS); break;
        case TaskProgress::State::Indeterminate: (void)list->SetProgressState(window, TBPF_INDETERMINATE); break;
        case TaskProgress::State::Normal:
            // A value after the indeterminate state leaves it; the state is set first all the same.
            (void)list->SetProgressState(window, TBPF_NORMAL);
            (void)list->SetProgressValue(window, progress.completed, progress.total);
            break;
    }
}

}  // namespace

void show_taskbar_progress(HWND window, ProgressSource source, const TaskProgress& part) {
    if (parts().set(source, part)) apply(window, parts().shown());
}

void show_taskbar_progress_again(HWND window) {
    const TaskProgress shown = parts().shown();
    if (shown.state != TaskProgress::State::Hidden) apply(window, shown);
}

}  // namespace tavi::platform
