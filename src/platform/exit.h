#pragma once
// Ending the process at once, without running destructors or waiting for other threads.
// Windows: ExitProcess. Linux: _exit.

namespace tavi::platform {

[[noreturn]] void exit_process(int exit_code);

}  // namespace tavi::platform
