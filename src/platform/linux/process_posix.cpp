#include <unistd.h>

#include "platform/process.h"

namespace tavi::platform {

uint32_t process_id() { return static_cast<uint32_t>(::getpid()); }

}  // namespace tavi::platform
