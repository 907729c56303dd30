/*
 * Tries the families whose codes can be computed first, then a fixed table, and the first step
 * that accepts the name decides. Letters, digits and numpad digits need one exact character after
 * their prefix, so a longer name such as "NumpadAdd" falls through to the table. No step keeps
 * state, and a name that none accepts gives nullopt.
 */
#include "ptt/key_names.h"

#include <array>
#include <utility>

#include "common/text.h"

namespace tavi {

namespace {

constexpr uint8_t VK_NUMPAD0 = 0x60;
constexpr uint8_t VK_F1 = 0x70;

// clang-format off
constexpr std::array<std::pair<std::string_view, uint8_t>, 35> FIXED_NAMES{{
    {"Tab", 0x09},           {"End", 0x23},          {"Home", 0x24},          {"Space", 0x20},
    {"Minus", 0xBD},         {"Equal", 0xBB},        {"Quote", 0xDE},         {"Comma", 0xBC},
    {"Slash", 0xBF},         {"Pause", 0x13},        {"Period", 0xBE},        {"Insert", 0x2D},
    {"Delete", 0x2E},        {"PageUp", 0x21},       {"Mouse3", 0x05},        {"Mouse4", 0x06},
    {"AltLeft", 0xA4},       {"CapsLock", 0x14},     {"AltRight", 0xA5},      {"PageDown", 0x22},
    {"Backquote", 0xC0},     {"Backslash", 0xDC},    {"Semicolon", 0xBA},     {"ShiftLeft", 0xA0},
    {"NumpadAdd", 0x6B},     {"ShiftRight", 0xA1},   {"ScrollLock", 0x91},    {"BracketLeft", 0xDB},
    {"ControlLeft", 0xA2},   {"BracketRight", 0xDD}, {"ControlRight", 0xA3},  {"NumpadDivide", 0x6F},
    {"NumpadDecimal", 0x6E}, {"NumpadMultiply", 0x6A}, {"NumpadSubtract", 0x6D},
}};
// clang-format on

// `name` is `prefix` followed by exactly one character from `first` to `last`; gives that character.
std::optional<char> single_after(std::string_view name, std::string_view prefix, char first, char last) {
    // The exact length rejects both "Key" and "KeyAB", and makes back() below the one character
    // after the prefix.
    if (name.size() != prefix.size() + 1 || !name.starts_with(prefix)) return std::nullopt;
    const char c = name.back();
    if (c < first || c > last) return std::nullopt;
    return c;
}

// "F" followed by a signed decimal from 1 to 24, so "F05" and "F+5" are F5 as well.
std::optional<uint8_t> function_key(std::string_view name) {
    if (name.size() < 2 || name.front() != 'F') return std::nullopt;
    const auto n = text::parse_i32(name.substr(1));
    // The range is checked before the narrowing cast: 24 gives 0x70 + 24 - 1 = 0x87, which still
    // fits a uint8_t.
    if (!n || *n < 1 || *n > 24) return std::nullopt;
    return static_cast<uint8_t>(VK_F1 + *n - 1);
}

}  // namespace

std::optional<uint8_t> ptt_key_to_virtual_key(std::string_view name) {
    // Virtual-key codes of letters and top-row digits equal their ASCII characters: "KeyV" gives
    // 'V', 0x56.
    if (const auto letter = single_after(name, "Key", 'A', 'Z')) return static_cast<uint8_t>(*letter);
    if (const auto digit = single_after(name, "Digit", '0', '9')) return static_cast<uint8_t>(*digit);
    if (const auto digit = single_after(name, "Numpad", '0', '9')) {
        // "Numpad7" gives 0x60 + 7 = 0x67.
        return static_cast<uint8_t>(VK_NUMPAD0 + (*digit - '0'));
    }
    if (const auto key = function_key(name)) return key;
    for (const auto& [fixed, code] : FIXED_NAMES) {
        if (name == fixed) return code;
    }
    return std::nullopt;
}

}  // namespace tavi
