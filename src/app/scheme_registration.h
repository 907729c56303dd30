#pragma once
// Registration of this executable as the tavi:// handler (platform/url_scheme_handler.h). Run
// once per start on a thread of its own; nothing reads its outcome, and the process waits for it
// before it ends, so that a quick exit (a view that cannot be built, a quit from the tray) never
// leaves half a registration.

#include "platform/process.h"

namespace tavi {

// The thread body: this executable, the system's programs. A package-managed copy
// (app/package_managed.h) registers nothing and removes a per-user handler that names it.
void register_url_scheme();

// The same with the programs run through `run`.
void register_url_scheme(const platform::ProcessRunner& run);

// Starts register_url_scheme on a thread of its own, followed by correct_start_at_login
// (app/start_at_login.h).
void start_url_scheme_registration();

// Waits until the registration started above has finished; at once when none is running.
void finish_url_scheme_registration();

}  // namespace tavi
