#pragma once
// The user's interface language.
//
// Windows: GetUserDefaultUILanguage and LCIDToLocaleName.
// Linux: the first set of LC_ALL, LC_MESSAGES, LANG ("ru_RU.UTF-8" is Russian); the language code
// is mapped to the Windows language identifier of the same language.

#include <cstdint>
#include <string>

namespace tavi::platform {

// A Windows language identifier (LANGID); its low 10 bits are the primary language.
uint16_t ui_language_id();

// The locale name in BCP 47 form, such as "ru-RU" or "en-US".
std::string ui_locale_name();

}  // namespace tavi::platform
