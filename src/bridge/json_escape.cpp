/*
 * Escapes text for use inside a JSON string, without adding the surrounding quotes. Input that is
 * not valid UTF-8 is repaired first, so the escaping loop can work byte by byte.
 */
#include "bridge/json_escape.h"

#include "common/text.h"

namespace tavi {

namespace {

void append_escaped(std::string& out, std::string_view valid_utf8) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : valid_utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0x0F]);
                } else {
                    // Bytes of multi-byte sequences are all >= 0x80 and pass through whole.
                    out.push_back(c);
                }
        }
    }
}

}  // namespace

std::string json_escape(std::string_view text) {
    std::string out;
    // The extra eighth is only a starting size; the string grows when more is escaped.
    out.reserve(text.size() + text.size() / 8);
    if (text::is_valid_utf8(text)) {
        append_escaped(out, text);
    } else {
        append_escaped(out, text::utf8_lossy(text));
    }
    return out;
}

}  // namespace tavi
