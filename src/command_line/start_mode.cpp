/*
 * Tests the post-update flag before the picker flag, so a launch with both still gets the 350 ms
 * pause.
 */
#include "command_line/start_mode.h"

namespace tavi {

StartMode decide_start_mode(const CommandLine& command_line) {
    if (command_line.post_update_cleanup) return StartMode{.pause = POST_UPDATE_PAUSE, .hand_over = HandOver::Skip};
    if (command_line.pick) return StartMode{.pause = std::chrono::milliseconds{0}, .hand_over = HandOver::Skip};
    return StartMode{.pause = std::chrono::milliseconds{0}, .hand_over = HandOver::Try};
}

}  // namespace tavi
