#include "platform/exit.h"

#include <windows.h>

namespace tavi::platform {

void exit_process(int exit_code) { ExitProcess(static_cast<UINT>(exit_code)); }

}  // namespace tavi::platform
