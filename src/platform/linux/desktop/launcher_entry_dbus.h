#pragma once
// The dock's count on the application's launcher: the com.canonical.Unity.LauncherEntry "Update"
// signal on the session bus, which docks that show counts listen for, naming the launcher by the
// application's desktop id.

#include <cstdint>

#include "kits/task_progress.h"

namespace tavi::platform {

// Count 0 hides the count. Silently nothing without a session bus. Main thread only.
void announce_launcher_count(uint32_t count);

// The progress bar on the launcher: the source's part of it, shown combined with the other
// source's; announced only when the combined bar changes. The launcher has no indeterminate bar:
// that shows as an empty one. Main thread only.
void announce_launcher_progress(ProgressSource source, const TaskProgress& part);

}  // namespace tavi::platform
