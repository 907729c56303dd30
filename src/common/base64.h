#pragma once
// Base64 (RFC 4648, the standard alphabet, with padding), decoded strictly: a text any other
// encoder would not have written is no base64.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavi::text {

// The bytes, or nothing when the text is not canonical base64: a length that is no multiple of
// four, a character outside the alphabet (white space included), padding anywhere but at the end,
// or set bits beneath the padding.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace tavi::text
