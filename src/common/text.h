#pragma once
// Small text helpers shared by every subsystem. Texts are UTF-8 in std::string.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavi::text {

bool is_ascii_space(char c);  // space, TAB, LF, VT, FF, CR

// Trims Unicode White_Space at both ends (the ASCII ones, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view trim(std::string_view s);
// Whether any Unicode White_Space character (as trim removes them) stands anywhere in the text.
bool contains_white_space(std::string_view s);

std::string ascii_lower(std::string_view s);
bool starts_with_ignoring_case(std::string_view s, std::string_view prefix);
bool equals_ignoring_case(std::string_view a, std::string_view b);

std::string_view trim_trailing(std::string_view s, char c);
std::string_view trim_leading(std::string_view s, char c);

std::vector<std::string_view> split(std::string_view s, char separator);

bool is_valid_utf8(std::string_view s);
// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Replaces every occurrence of `from` by `to`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// A placeholder's name and the text that replaces it (already escaped for where it stands).
using Substitution = std::pair<std::string_view, std::string>;

// Replaces every placeholder of the template in one pass, so that a value that happens to contain
// a placeholder's name is never filled in again. Where two names match at one place, the first
// listed wins.
std::string fill_placeholders(std::string_view text, std::span<const Substitution> substitutions);

// Decimal parsers of the exact shapes the file formats use: an optional sign as allowed, one or
// more ASCII digits, nothing else, no overflow.
std::optional<int32_t> parse_i32(std::string_view s);    // optional '+' or '-'
std::optional<uint32_t> parse_u32(std::string_view s);   // optional '+'
std::optional<uint64_t> parse_u64(std::string_view s);   // optional '+'

std::string hex_lower(std::span<const uint8_t> bytes);

}  // namespace tavi::text
