/*
 * Collects six bits per character and emits a byte whenever eight are ready, giving up at the
 * first sign of non-canonical text.
 */
#include "common/base64.h"

namespace tavi::text {

namespace {

constexpr int NOT_BASE64 = -1;

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return NOT_BASE64;
}

}  // namespace

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    // The length is a non-zero multiple of four here, so the second-last character exists.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        const int value = sextet(text[i]);
        if (value == NOT_BASE64) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Emits the top eight bits and keeps the rest. "TWE=" gives 77 and 97 with two zero
            // bits left; "TWF=" leaves 01 and is refused below.
            out.push_back(static_cast<uint8_t>(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    // What is left beneath the padding must be zero bits.
    if (bits != 0) return std::nullopt;
    return out;
}

}  // namespace tavi::text
