/*
 * Works directly on UTF-8 bytes. decode_at is the one strict decoder beneath trimming, the
 * white-space search, validation and lossy decoding, so they agree on what a valid sequence is.
 * The number parsers likewise share parse_unsigned_digits and handle just the sign themselves. The
 * case helpers change ASCII letters alone. Functions that return string_view, split included, give
 * views into the caller's text, which must outlive them.
 */
#include "common/text.h"

#include <limits>

namespace tavi::text {

namespace {

// clang-format off
bool is_unicode_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}
// clang-format on

// Decodes one UTF-8 sequence at s[i]; gives the scalar and its length, or nullopt when invalid.
std::optional<std::pair<char32_t, size_t>> decode_at(std::string_view s, size_t i) {
    // Goes through unsigned char because plain char may be signed, which would make bytes from
    // 0x80 up negative. The caller must pass an `i` inside the text.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return std::pair<char32_t, size_t>{lead, 1};
    size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes. It exposes overlong forms: C0 80 decodes to
    // 0, which is below 0x80, and is refused.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else return std::nullopt;
    // A sequence cut off by the end of the text is invalid; this check also keeps the loop below
    // within bounds.
    if (i + length > s.size()) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return std::pair<char32_t, size_t>{value, length};
}

// Length of the longest prefix of a broken sequence that could have been valid, at least 1, so
// that one U+FFFD replaces each maximal invalid subpart (the usual replacement practice).
size_t invalid_length(std::string_view s, size_t i) {
    // Called for a position where decode_at failed. E2 82 followed by "A" gives 2, so both bytes
    // share one replacement and "A" survives; ED A0 80 gives 1, because no valid sequence starts
    // with ED A0.
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    size_t k = 1;
    while (k < length && i + k < s.size()) {
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) break;
        if (k == 1) {
            // For these leads the second byte has a narrower range than 80 to BF: the limits shut
            // out overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
            if (lead == 0xE0 && next < 0xA0) break;
            if (lead == 0xED && next > 0x9F) break;
            if (lead == 0xF0 && next < 0x90) break;
            if (lead == 0xF4 && next > 0x8F) break;
            if (lead > 0xF4 || lead == 0xC0 || lead == 0xC1) break;
        }
        ++k;
    }
    return k;
}

template <class T>
std::optional<T> parse_unsigned_digits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    T value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const T digit = static_cast<T>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. For uint32_t
        // with value 429496729, digit 5 passes and gives 4294967295, while digit 6 lowers the
        // limit to 429496728 and is refused.
        if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        const auto decoded = decode_at(s, begin);
        if (!decoded || !is_unicode_space(decoded->first)) break;
        begin += decoded->second;
    }
    size_t end = s.size();
    while (end > begin) {
        // Steps back over continuation bytes to the start of the last character, but never past
        // `begin`.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const auto decoded = decode_at(s, start);
        // The decoded character must reach exactly to `end`. In 20 80 the step back lands on the
        // space, whose length of 1 leaves the stray 80 uncovered, so trimming stops instead of
        // cutting it off.
        if (!decoded || start + decoded->second != end || !is_unicode_space(decoded->first)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

bool contains_white_space(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto decoded = decode_at(s, i);
        if (!decoded) {
            // An invalid byte is skipped singly and the search goes on. A lone 85 is therefore not
            // mistaken for U+0085, which is C2 85 in UTF-8.
            ++i;
            continue;
        }
        if (is_unicode_space(decoded->first)) return true;
        i += decoded->second;
    }
    return false;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    // Bytes of multi-byte characters lie outside A to Z, so they stay intact and the length does
    // not change.
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equals_ignoring_case(s.substr(0, prefix.size()), prefix);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

std::string_view trim_trailing(std::string_view s, char c) {
    while (!s.empty() && s.back() == c) s.remove_suffix(1);
    return s;
}

std::string_view trim_leading(std::string_view s, char c) {
    while (!s.empty() && s.front() == c) s.remove_prefix(1);
    return s;
}

// Gives one part more than there are separators: "a,,b" yields "a", "" and "b", and an empty text
// yields one empty part.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

bool is_valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto decoded = decode_at(s, i);
        if (!decoded) return false;
        i += decoded->second;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        if (const auto decoded = decode_at(bytes, i)) {
            out.append(bytes.substr(i, decoded->second));
            i += decoded->second;
        } else {
            out.append("\xEF\xBF\xBD");
            // invalid_length is at least 1, so the loop moves forward even on broken input.
            i += invalid_length(bytes, i);
        }
    }
    return out;
}

std::string fill_placeholders(std::string_view text, std::span<const Substitution> substitutions) {
    std::string out;
    out.reserve(text.size() + 256);
    size_t at = 0;
    while (at < text.size()) {
        const Substitution* match = nullptr;
        for (const auto& substitution : substitutions) {
            // An empty name would match everywhere without advancing `at`, and the loop would
            // never end.
            if (!substitution.first.empty() && text.substr(at).starts_with(substitution.first)) {
                match = &substitution;
                break;
            }
        }
        if (match) {
            out += match->second;
            // Moves on in the template alone; the inserted value is not scanned. With A replaced
            // by "B" and B by "x", the text "A" becomes "B".
            at += match->first.size();
        } else {
            out.push_back(text[at++]);
        }
    }
    return out;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    for (;;) {
        // An empty `from` counts as not found, so the text comes back unchanged.
        const size_t at = from.empty() ? std::string_view::npos : s.find(from, start);
        if (at == std::string_view::npos) {
            out.append(s.substr(start));
            return out;
        }
        out.append(s.substr(start, at - start));
        out.append(to);
        // Continues behind the match, so matches do not overlap: replacing "aa" by "b" in "aaa"
        // gives "ba".
        start = at + from.size();
    }
}

std::optional<int32_t> parse_i32(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Parsed in 64 bits so that 2147483648, the magnitude of the lowest int32_t, fits before the
    // sign is applied. A sign alone leaves no digits and fails here.
    const auto magnitude = parse_unsigned_digits<uint64_t>(s);
    if (!magnitude) return std::nullopt;
    if (negative) {
        if (*magnitude > 2147483648ULL) return std::nullopt;
        // Negated as int64_t because positive 2147483648 does not fit in int32_t.
        return static_cast<int32_t>(-static_cast<int64_t>(*magnitude));
    }
    if (*magnitude > 2147483647ULL) return std::nullopt;
    return static_cast<int32_t>(*magnitude);
}

std::optional<uint32_t> parse_u32(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    return parse_unsigned_digits<uint32_t>(s);
}

std::optional<uint64_t> parse_u64(std::string_view s) {
    // One plus sign is dropped at most; a second one, or a minus, fails as a non-digit.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    return parse_unsigned_digits<uint64_t>(s);
}

std::string hex_lower(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first, with both halves always written, so 0x0A becomes "0a".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

}  // namespace tavi::text
