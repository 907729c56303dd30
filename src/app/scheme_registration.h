#pragma once
// Registration of this executable as the tavi:// handler (platform/url_scheme_handler.h). Run
// once per start on a thread of its own; nothing waits for it and nothing reads its outcome.

#include "platform/process.h"

namespace tavi {

// The thread body: this executable, the system's programs.
void register_url_scheme();

// The same with the programs run through `run`.
void register_url_scheme(const platform::ProcessRunner& run);

}  // namespace tavi
