#pragma once
// The application's own events and the one way to hand them to the event loop.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kits/task_progress.h"

namespace tavi {

struct Navigate {
    std::string url;
};                    // load this address in the view
struct ShowPicker {};                                    // show the built-in server picker page
struct ShowWindow {
    std::optional<std::string> link;
};  // show, restore, focus; open the link if any
struct EvalScript {
    std::string script;
};               // evaluate in the current page
struct ToggleMute {};
struct ToggleDeafen {};
struct Quit {};                                          // save state and end the process
struct LoadFailed {
    std::string url;
    std::string error;
};  // the view could not load this address
struct SetUnreadCount {
    uint32_t count = 0;
};           // the badge on the tray icon and the window; 0 clears
struct RequestAttention {};                              // draw the eye to the window while it is not in front
struct ShowUpdateProgress {
    TaskProgress progress;
};  // the update's downloads on the window's taskbar button or dock entry; Hidden clears

// The variant's index is the event's tag, 0 to 10 in this order.
using AppEvent = std::variant<Navigate, ShowPicker, ShowWindow, EvalScript, ToggleMute, ToggleDeafen, Quit, LoadFailed,
                              SetUnreadCount, RequestAttention, ShowUpdateProgress>;

// Hands AppEvents to the event loop on the main thread.
//
// post_app_event is safe from any thread, the main thread included, and never runs the event
// inline: the event goes into a queue and the loop is woken; events are handled one at a time in
// the order the proxy received them. Once the loop has ended, a post is dropped silently. Threads
// each hold their own shared_ptr copy of the proxy.
class EventLoopProxy {
public:
    virtual ~EventLoopProxy() = default;
    virtual void post_app_event(AppEvent event) = 0;
};

using ProxyRef = std::shared_ptr<EventLoopProxy>;

}  // namespace tavi
