#pragma once
// A client of the desktop's global-shortcuts service: one session binding one shortcut whose
// presses and releases the desktop reports, whichever application has the focus. The
// push-to-talk monitor owns one and calls it from its own thread only; interrupt() alone may be
// called from any thread.
//
// Linux: the org.freedesktop.portal.GlobalShortcuts portal over GDBus, its replies and signals
// dispatched on a main context of the monitor thread's own, so nothing else of the client wakes
// for them. Windows: none (the key is polled).

#include <optional>
#include <string>
#include <vector>

namespace tavi {

// The one shortcut of a session.
struct ShortcutRequest {
    std::string id;           // stable across runs: the desktop remembers the user's choice by it
    std::string description;  // shown to the user, in the user-interface language
    std::optional<std::string> preferred_trigger;  // in the XDG shortcuts syntax; none lets the user pick
};

// Where the binding of the last bind() stands.
enum class ShortcutBinding {
    Closed,       // no session: never bound, or closed
    Pending,      // asked; the desktop has not answered (its dialog may be open)
    Bound,        // the desktop reports the shortcut's presses
    Unavailable,  // no portal: the interface is missing or the session could not be made
    Refused,      // the user (or the desktop) declined the binding
};

class ShortcutsPortal {
public:
    virtual ~ShortcutsPortal() = default;

    // Closes the session under way, if any, and starts a new one binding `shortcut`. Answers come
    // in through wait(); binding() tells where they stand.
    virtual void bind(const ShortcutRequest& shortcut) = 0;

    // Closes the session under way, if any; nothing more is reported from it.
    virtual void close() = 0;

    virtual ShortcutBinding binding() const = 0;

    // The presses (true) and releases (false) reported since the last call, oldest first.
    virtual std::vector<bool> take_edges() = 0;

    // Returns once an answer or a signal has been taken in, or interrupt() was called (also
    // before the wait began). A spurious return is harmless.
    virtual void wait() = 0;

    // Ends the wait under way, or else the next one, early. Any thread.
    virtual void interrupt() = 0;
};

}  // namespace tavi
