#pragma once
// The progress bar on the main window's taskbar button: ITaskbarList3::SetProgressState and
// SetProgressValue with the parts of its sources (the view's downloads, the update's own
// download) combined; TBPF_INDETERMINATE while only transfers of unknown size run, TBPF_NOPROGRESS
// when none does. Given to the shell only when the combined bar changes, and again when the shell
// makes the button anew ("TaskbarButtonCreated"). Main thread only; COM is used in the thread's
// apartment.

#include <windows.h>

#include "kits/task_progress.h"

namespace tavi::platform {

void show_taskbar_progress(HWND window, ProgressSource source, const TaskProgress& part);
// Gives the bar shown again to a button made anew; nothing while none is shown.
void show_taskbar_progress_again(HWND window);

}  // namespace tavi::platform
