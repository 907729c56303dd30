#pragma once
// The client's language from a Windows language identifier (LANGID).

#include <cstdint>

#include "platform/language.h"

namespace tavi::platform {

// Russian when the primary language (the identifier's low 10 bits) is 0x19, English otherwise.
UiLanguage ui_language_of_language_id(uint16_t language_id);

}  // namespace tavi::platform
