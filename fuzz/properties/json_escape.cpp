// json_escape: the output stands between double quotes and decodes back to the input (with
// invalid UTF-8 repaired as utf8_lossy does).

#include <optional>
#include <string>

#include "bridge/json_escape.h"
#include "common/text.h"
#include "properties/properties.h"

namespace tavi::fuzz {
namespace {

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;  // the escaper writes lower case only
}

// A strict reader of a JSON string body (without the quotes), as JSON.parse reads it; only the
// escapes json_escape may write are needed, any other is an error.
std::optional<std::string> decode_json_string(std::string_view body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i == body.size()) return std::nullopt;
        switch (body[i]) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case 't': out.push_back('\t'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 'u': {
                if (i + 4 >= body.size()) return std::nullopt;
                if (body.substr(i + 1, 2) != "00") return std::nullopt;
                const auto high = hex_value(body[i + 3]);
                const auto low = hex_value(body[i + 4]);
                if (!high || !low || *high > 1) return std::nullopt;
                out.push_back(static_cast<char>(*high * 16 + *low));
                i += 4;
                break;
            }
            default: return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::string check_json_escape(std::string_view input) {
    const std::string escaped = json_escape(input);
    if (!text::is_valid_utf8(escaped)) return "escaped output is not valid UTF-8";
    const auto decoded = decode_json_string(escaped);
    if (!decoded) return "escaped output is no JSON string body";
    if (*decoded != text::utf8_lossy(input)) return "escaped output does not decode back to the input";
    if (escaped.find('\n') != std::string::npos || escaped.find('\r') != std::string::npos) {
        return "a line break survived escaping (a script line would end)";
    }
    return {};
}

}  // namespace tavi::fuzz
