#pragma once
// The client's language from a POSIX locale name such as "ru_RU.UTF-8".

#include <string_view>

#include "platform/language.h"

namespace tavi::platform {

// Russian when the locale's language code is "ru" (in any letter case), English otherwise.
UiLanguage ui_language_of_locale(std::string_view locale);

}  // namespace tavi::platform
