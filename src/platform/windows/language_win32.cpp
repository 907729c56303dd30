#include <windows.h>

#include "platform/language.h"
#include "platform/windows/ui_language_id.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {

UiLanguage ui_language_of_language_id(uint16_t language_id) {
    return PRIMARYLANGID(language_id) == LANG_RUSSIAN ? UiLanguage::Russian : UiLanguage::English;
}

UiLanguage ui_language() { return ui_language_of_language_id(GetUserDefaultUILanguage()); }

std::string ui_locale_name() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
        return "en-US";
    }
    return to_utf8(name);
}

}  // namespace tavi::platform
