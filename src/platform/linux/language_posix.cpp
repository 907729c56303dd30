/*
 * Derives the interface language and a locale tag from the environment's POSIX locale name. Both
 * environment readers take the name from messages_locale and cut it with split_locale, so they
 * agree on the language code. Nothing is kept here between calls.
 */
#include <string>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "platform/env.h"
#include "platform/language.h"
#include "platform/linux/locale_language.h"

namespace tavi::platform {

namespace {

// The locale of messages: the first of LC_ALL, LC_MESSAGES, LANG that is set and not empty.
std::string messages_locale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = get_env(name); value && !value->empty()) return *value;
    }
    return "C";
}

// "ru_RU.UTF-8@euro" -> language "ru", territory "RU".
std::pair<std::string, std::string> split_locale(std::string_view locale) {
    // Without a suffix the search gives npos, and substr then keeps the whole name.
    locale = locale.substr(0, locale.find_first_of(".@"));
    const size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos) return {text::ascii_lower(locale), ""};
    return {text::ascii_lower(locale.substr(0, underscore)), std::string(locale.substr(underscore + 1))};
}

}  // namespace

UiLanguage ui_language_of_locale(std::string_view locale) {
    return split_locale(locale).first == "ru" ? UiLanguage::Russian : UiLanguage::English;
}

UiLanguage ui_language() { return ui_language_of_locale(messages_locale()); }

std::string ui_locale_name() {
    const auto [language, territory] = split_locale(messages_locale());
    // "C.UTF-8" splits to "c" and so gives "en-US", while "ru_RU.UTF-8" gives "ru-RU" and a bare
    // "de" stays "de".
    if (language.empty() || language == "c" || language == "posix") return "en-US";
    return territory.empty() ? language : language + "-" + territory;
}

}  // namespace tavi::platform
