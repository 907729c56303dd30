#pragma once
// How a windowed launch begins, decided from the command line before any window exists.

#include <chrono>

#include "command_line/command_line.h"

namespace tavi {

// The pause of a client started by the updater, while the previous process still winds down.
inline constexpr std::chrono::milliseconds POST_UPDATE_PAUSE{350};

// Whether this launch first offers its link to a client that is already running.
enum class HandOver { Skip, Try };

struct StartMode {
    std::chrono::milliseconds pause{0};  // a plain wait on the main thread before going on
    HandOver hand_over = HandOver::Try;
};

// "--post-update-cleanup": pause, no hand-over (the previous instance is still quitting).
// "--reset"/"--pick": no pause, no hand-over; this launch shows its own picker.
// Otherwise: try the hand-over, with the link argument or none.
StartMode decide_start_mode(const CommandLine& command_line);

}  // namespace tavi
