#pragma once
// Names the calling thread, so that a debugger, a profiler and /proc tell the client's own
// threads from the toolkit's and the engine's.
// Linux: pthread_setname_np (at most 15 bytes are kept). Windows: SetThreadDescription.

namespace tavi::platform {

void name_this_thread(const char* name);

}  // namespace tavi::platform
