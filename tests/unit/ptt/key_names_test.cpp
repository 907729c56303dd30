/*
 * Checks ptt_key_to_virtual_key, which turns a key name from the page into a Windows virtual-key
 * code, or into nothing for a name it does not map. The first table covers names built from a
 * prefix and a letter or number, the second the names with a fixed code, and the last the names
 * that must be refused.
 */
#include "ptt/key_names.h"

#include <gtest/gtest.h>

namespace tavi {
namespace {

using Code = std::optional<uint8_t>;

// The code is a base plus an offset: KeyV is 0x41 + 21 = 0x56, and F24 is 0x70 + 23 = 0x87. The
// part after F is read as a number from 1 to 24, so F05 and F+5 are both F5, and leading zeros do
// no harm. A number too large to hold is refused.
TEST(PttKeyNames, PatternNamesMapToTheirCodes) {
    // clang-format off
    const std::pair<std::string, Code> cases[] = {
        {"KeyA", 0x41}, {"KeyV", 0x56}, {"KeyZ", 0x5A}, {"keyv", std::nullopt}, {"Keya", std::nullopt},
        {"KeyVV", std::nullopt}, {"Key", std::nullopt}, {"Key1", std::nullopt},
        {"Digit0", 0x30}, {"Digit9", 0x39}, {"Digit10", std::nullopt}, {"DigitA", std::nullopt},
        {"Numpad0", 0x60}, {"Numpad9", 0x69}, {"Numpad10", std::nullopt}, {"numpad1", std::nullopt},
        {"F1", 0x70}, {"F12", 0x7B}, {"F24", 0x87}, {"F05", 0x74}, {"F+5", 0x74},
        {"F0", std::nullopt}, {"F25", std::nullopt}, {"F", std::nullopt}, {"F-1", std::nullopt},
        {"F+", std::nullopt}, {"F1a", std::nullopt}, {"f1", std::nullopt}, {"F 1", std::nullopt},
        {"F99999999999", std::nullopt}, {"F0000000000000000001", 0x70},
    };
    // clang-format on
    for (const auto& [name, code] : cases) EXPECT_EQ(ptt_key_to_virtual_key(name), code) << name;
}

TEST(PttKeyNames, FixedNamesMapToTheirCodes) {
    // Left and right modifiers have codes of their own, such as 0xA0 and 0xA1 for Shift. Mouse3
    // and Mouse4 are the two extra mouse buttons.
    const std::pair<std::string, uint8_t> cases[] = {
        {"Tab", 0x09},
        {"End", 0x23},
        {"Home", 0x24},
        {"Space", 0x20},
        {"Minus", 0xBD},
        {"Equal", 0xBB},
        {"Quote", 0xDE},
        {"Comma", 0xBC},
        {"Slash", 0xBF},
        {"Pause", 0x13},
        {"Period", 0xBE},
        {"Insert", 0x2D},
        {"Delete", 0x2E},
        {"PageUp", 0x21},
        {"Mouse3", 0x05},
        {"Mouse4", 0x06},
        {"AltLeft", 0xA4},
        {"CapsLock", 0x14},
        {"AltRight", 0xA5},
        {"PageDown", 0x22},
        {"Backquote", 0xC0},
        {"Backslash", 0xDC},
        {"Semicolon", 0xBA},
        {"ShiftLeft", 0xA0},
        {"NumpadAdd", 0x6B},
        {"ShiftRight", 0xA1},
        {"ScrollLock", 0x91},
        {"BracketLeft", 0xDB},
        {"ControlLeft", 0xA2},
        {"BracketRight", 0xDD},
        {"ControlRight", 0xA3},
        {"NumpadDivide", 0x6F},
        {"NumpadDecimal", 0x6E},
        {"NumpadMultiply", 0x6A},
        {"NumpadSubtract", 0x6D},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(ptt_key_to_virtual_key(name), code) << name;
}

TEST(PttKeyNames, UnmappedNamesGiveNone) {
    // Names match exactly, so another case or a blank at either end is enough to refuse a name.
    for (const char* name : {"", "Enter", "Escape", "Backspace", "ArrowUp", "NumLock", "MetaLeft", "NumpadEnter",
                             "ContextMenu", "Mouse1", "Mouse5", "space", "TAB", " Tab", "Tab "}) {
        EXPECT_EQ(ptt_key_to_virtual_key(name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace tavi
