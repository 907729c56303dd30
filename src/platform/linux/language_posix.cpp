#include <array>
#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/env.h"
#include "platform/language.h"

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
    locale = locale.substr(0, locale.find_first_of(".@"));
    const size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos) return {text::ascii_lower(locale), ""};
    return {text::ascii_lower(locale.substr(0, underscore)), std::string(locale.substr(underscore + 1))};
}

struct LanguageId {
    std::string_view code;
    uint16_t langid;
};

// Windows language identifiers (primary language with its usual sub-language) of the common codes.
constexpr std::array<LanguageId, 14> kLanguageIds{{
    {"ru", 0x0419}, {"uk", 0x0422}, {"be", 0x0423}, {"en", 0x0409}, {"de", 0x0407},
    {"fr", 0x040C}, {"es", 0x0C0A}, {"it", 0x0410}, {"pl", 0x0415}, {"pt", 0x0816},
    {"zh", 0x0804}, {"ja", 0x0411}, {"kk", 0x043F}, {"tr", 0x041F},
}};

}  // namespace

uint16_t ui_language_id() {
    const auto [language, territory] = split_locale(messages_locale());
    for (const auto& entry : kLanguageIds) {
        if (entry.code == language) return entry.langid;
    }
    return 0x0409;
}

std::string ui_locale_name() {
    const auto [language, territory] = split_locale(messages_locale());
    if (language.empty() || language == "c" || language == "posix") return "en-US";
    return territory.empty() ? language : language + "-" + territory;
}

}  // namespace tavi::platform
