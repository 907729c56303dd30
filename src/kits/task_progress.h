#pragma once
// The progress bar of the window's taskbar button or dock entry: what the transfers that run now
// add up to. Each transfer counts with its bytes when its size is known; one of unknown size
// makes the bar indeterminate only while no transfer of known size runs beside it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace tavi {

// One running transfer: bytes received so far, and the size expected where it is known.
struct TransferShare {
    uint64_t received = 0;
    std::optional<uint64_t> expected;
};

struct TaskProgress {
    enum class State { Hidden, Indeterminate, Normal };
    State state = State::Hidden;
    uint64_t completed = 0;  // of `total`, Normal only
    uint64_t total = 0;

    // From 0 to 1; 0 unless Normal.
    double fraction() const {
        return state == State::Normal && total > 0 ? static_cast<double>(completed) / static_cast<double>(total) : 0.0;
    }
    bool operator==(const TaskProgress&) const = default;
};

// A transfer of known size past that size (the size was wrong) counts as complete, never more; a
// known size of 0 says nothing about how far the transfer is, so it counts as unknown.
inline TaskProgress transfer_progress(const TransferShare& share) {
    if (!share.expected || *share.expected == 0) return {.state = TaskProgress::State::Indeterminate};
    return {.state = TaskProgress::State::Normal,
            .completed = std::min(share.received, *share.expected),
            .total = *share.expected};
}

// Adds one bar to others: the sums of the Normal ones, else Indeterminate when any is, else Hidden.
inline void add_progress(TaskProgress& all, const TaskProgress& part) {
    if (part.state == TaskProgress::State::Normal) {
        all.state = TaskProgress::State::Normal;
        all.completed += part.completed;
        all.total += part.total;
    } else if (part.state == TaskProgress::State::Indeterminate && all.state == TaskProgress::State::Hidden) {
        all.state = TaskProgress::State::Indeterminate;
    }
}

inline TaskProgress combined_progress(std::span<const TaskProgress> parts) {
    TaskProgress all;
    for (const TaskProgress& part : parts) add_progress(all, part);
    return all;
}

// The running transfers as one bar; Hidden when none runs.
inline TaskProgress combined_transfers(std::span<const TransferShare> running) {
    TaskProgress all;
    for (const TransferShare& share : running) add_progress(all, transfer_progress(share));
    return all;
}

// Where the bar's parts come from: each source sets its own part, and the bar shows them combined
// (a download of the view and the update's own download may run at once).
enum class ProgressSource { Downloads, Update };

class TaskProgressParts {
public:
    // Whether the combined bar changed.
    bool set(ProgressSource source, const TaskProgress& part) {
        const TaskProgress before = shown();
        parts_[static_cast<size_t>(source)] = part;
        return shown() != before;
    }
    TaskProgress shown() const { return combined_progress(parts_); }

private:
    TaskProgress parts_[2];
};

}  // namespace tavi
