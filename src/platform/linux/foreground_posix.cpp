#include "platform/foreground.h"

namespace tavi::platform {

void allow_foreground_hand_off() {}

}  // namespace tavi::platform
