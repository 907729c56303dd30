#pragma once
// Registration of this executable as the tavi:// handler (platform/url_scheme_handler.h). Run
// once per start on a thread of its own; nothing reads its outcome, and the process waits for it
// before it ends, so that a quick exit (a view that cannot be built, a quit from the tray) never
// leaves half a registration. A handler that is current is read without starting any program;
// one that must be written waits for the view's first frame, so that the store's programs do not
// compete with the page's first load.

#include <chrono>
#include <functional>

#include "platform/process.h"

namespace tavi {

// The thread body: this executable, the system's programs. A package-managed copy
// (package/package_managed.h) registers nothing and removes a per-user handler that names it.
void register_url_scheme();

// The same with the programs run through `run`, and `before_writing` called (and waited for)
// before the first of them when the handler must be written.
void register_url_scheme(const platform::ProcessRunner& run, const std::function<void()>& before_writing = [] {});

// How long a registration that must write waits for the first frame at most: a view that never
// draws one (a server that does not answer) does not keep the handler unwritten.
inline constexpr std::chrono::seconds FIRST_FRAME_WAIT_LIMIT{10};

// Starts register_url_scheme on a thread of its own, writing only once first_frame_shown() was
// called (or FIRST_FRAME_WAIT_LIMIT passed), followed by correct_start_at_login
// (registration/session_start.h).
void start_url_scheme_registration();

// The view showed its first frame: a registration waiting to write goes on. Any thread.
void url_scheme_first_frame_shown();

// Waits until the registration started above has finished, letting one that waits to write go on
// at once; at once when none is running.
void finish_url_scheme_registration();

}  // namespace tavi
