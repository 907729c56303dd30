#include "platform/windows/ui_language_id.h"

#include <gtest/gtest.h>

namespace tavi::platform {
namespace {

TEST(UiLanguageOfLanguageId, RussianOnlyForThePrimaryLanguageRussian) {
    const struct {
        uint16_t language_id;
        UiLanguage language;
    } cases[] = {
        {0x0419, UiLanguage::Russian},  // ru-RU
        {0x0819, UiLanguage::Russian},  // ru-MD: another sublanguage, same primary language
        {0xFC19, UiLanguage::Russian},  // only the low 10 bits count
        {0x0422, UiLanguage::English},  // Ukrainian
        {0x0409, UiLanguage::English}, {0x0000, UiLanguage::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui_language_of_language_id(c.language_id), c.language) << std::hex << c.language_id;
    }
}

}  // namespace
}  // namespace tavi::platform
