/*
 * Checks how a locale name is mapped to the interface language: the language code in front of the
 * territory, encoding or modifier decides, in any letter case, and whatever is not Russian gives
 * English.
 */
#include "platform/linux/locale_language.h"

#include <gtest/gtest.h>

namespace tavi::platform {
namespace {

TEST(UiLanguageOfLocale, RussianOnlyForTheLanguageCodeRu) {
    const struct {
        const char* locale;
        UiLanguage language;
    } cases[] = {
        {"ru_RU.UTF-8", UiLanguage::Russian},  {"ru_UA", UiLanguage::Russian},  // another territory, same language
        {"RU_ru.KOI8-R", UiLanguage::Russian}, {"ru@latin", UiLanguage::Russian}, {"ru", UiLanguage::Russian},
        {"uk_UA.UTF-8", UiLanguage::English},  {"rue_SK", UiLanguage::English},  // Rusyn: a code that only starts with "ru"
        {"en_US.UTF-8", UiLanguage::English},  {"C", UiLanguage::English},        {"", UiLanguage::English},
    };
    // The locale is printed on failure, since the cases share this one line.
    for (const auto& c : cases) EXPECT_EQ(ui_language_of_locale(c.locale), c.language) << c.locale;
}

}  // namespace
}  // namespace tavi::platform
