#include <windows.h>

#include "platform/process.h"

namespace tavi::platform {

uint32_t process_id() { return GetCurrentProcessId(); }

}  // namespace tavi::platform
