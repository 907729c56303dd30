#pragma once
// The user's interface language.
//
// Windows: GetUserDefaultUILanguage (its primary language) and LCIDToLocaleName.
// Linux: the first set of LC_ALL, LC_MESSAGES, LANG ("ru_RU.UTF-8" is Russian).

#include <string>

namespace tavi::platform {

// The languages the client has texts of its own in; every other language reads as English.
enum class UiLanguage { English, Russian };

UiLanguage ui_language();

// The locale name in BCP 47 form, such as "ru-RU" or "en-US".
std::string ui_locale_name();

}  // namespace tavi::platform
