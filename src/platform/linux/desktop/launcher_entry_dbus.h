#pragma once
// The dock's count on the application's launcher: the com.canonical.Unity.LauncherEntry "Update"
// signal on the session bus, which docks that show counts listen for, naming the launcher by the
// application's desktop id.

#include <cstdint>
#include <optional>

namespace tavi::platform {

// Count 0 hides the count. Silently nothing without a session bus. Main thread only.
void announce_launcher_count(uint32_t count);

// The progress bar on the launcher: a fraction from 0 to 1, or none to hide it. Main thread only.
void announce_launcher_progress(std::optional<double> fraction);

}  // namespace tavi::platform
