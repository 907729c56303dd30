#include "platform/exit.h"

#include <unistd.h>

namespace tavi::platform {

void exit_process(int exit_code) { _exit(exit_code); }

}  // namespace tavi::platform
