#include "updater/download_progress.h"

#include <utility>

namespace tavi {

UpdateDownloadProgress::UpdateDownloadProgress(ProgressReport report, std::vector<std::optional<uint64_t>> expected)
    : report_(std::move(report)) {
    for (const std::optional<uint64_t>& size : expected) shares_.push_back({.received = 0, .expected = size});
    send();
}

UpdateDownloadProgress::~UpdateDownloadProgress() { ended(); }

void UpdateDownloadProgress::received(size_t index, uint64_t bytes, std::chrono::steady_clock::time_point now) {
    if (index >= shares_.size() || ended_) return;
    shares_[index].received = bytes;
    if (last_report_ && now - *last_report_ < PROGRESS_INTERVAL) return;
    last_report_ = now;
    send();
}

void UpdateDownloadProgress::finished(size_t index, uint64_t bytes) {
    if (index >= shares_.size() || ended_) return;
    shares_[index] = {.received = bytes, .expected = bytes};
    send();
}

void UpdateDownloadProgress::ended() {
    if (std::exchange(ended_, true)) return;
    if (report_) report_(TaskProgress{});
}

void UpdateDownloadProgress::send() {
    if (report_) report_(combined_transfers(shares_));
}

}  // namespace tavi
