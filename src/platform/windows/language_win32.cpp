#include <windows.h>

#include "platform/language.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {

uint16_t ui_language_id() { return GetUserDefaultUILanguage(); }

std::string ui_locale_name() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
        return "en-US";
    }
    return to_utf8(name);
}

}  // namespace tavi::platform
