#pragma once
// How far the update's downloads are, for the window's taskbar button or dock entry: the bytes of
// the files fetched over their sizes. The manifest gives no sizes, so until a file's download
// ends its size is taken to be that of the installed file it replaces (a release's file is close
// to its predecessor's); a file with none counts as of unknown size.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kits/task_progress.h"

namespace tavi {

using ProgressReport = std::function<void(const TaskProgress&)>;

class UpdateDownloadProgress {
public:
    // At most one report of bytes received per interval: a download's size is looked at every few
    // tens of milliseconds.
    static constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

    // Reports the bar at once; a `report` that is empty makes every call nothing.
    UpdateDownloadProgress(ProgressReport report, std::vector<std::optional<uint64_t>> expected);
    // Hides the bar unless ended() already has.
    ~UpdateDownloadProgress();
    UpdateDownloadProgress(const UpdateDownloadProgress&) = delete;
    UpdateDownloadProgress& operator=(const UpdateDownloadProgress&) = delete;

    // File `index` holds `bytes` so far (a new attempt starts it again from nothing).
    void received(size_t index, uint64_t bytes, std::chrono::steady_clock::time_point now);
    // File `index` is complete with `bytes`: its true size from now on. Reported at once.
    void finished(size_t index, uint64_t bytes);
    // Every download is over, done or not: the bar is hidden.
    void ended();

private:
    void send();

    ProgressReport report_;
    std::vector<TransferShare> shares_;
    std::optional<std::chrono::steady_clock::time_point> last_report_;
    bool ended_ = false;
};

}  // namespace tavi
