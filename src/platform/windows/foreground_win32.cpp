#include "platform/foreground.h"

#include <windows.h>

namespace tavi::platform {

void allow_foreground_hand_off() { (void)AllowSetForegroundWindow(ASFW_ANY); }

}  // namespace tavi::platform
