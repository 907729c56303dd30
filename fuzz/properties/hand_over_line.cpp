// The hand-over line: what a second launch writes is read back by the listener as the same token
// and link (line breaks removed, trimmed, empty meaning none), and no line read yields a token
// with a space or a link with a line break.

#include <string>

#include "common/text.h"
#include "instance/single_instance.h"
#include "properties/properties.h"

namespace tavi::fuzz {

std::string check_hand_over_line(std::string_view input) {
    if (const auto read = parse_hand_over_request(input)) {
        if (read->token.find(' ') != std::string::npos) return "a token with a space";
        if (read->link && (read->link->empty() || text::trim(*read->link) != *read->link)) return "a link not trimmed";
    }

    // The input as a token and a link, split at the first NUL.
    const size_t split = input.find('\0');
    const std::string token(input.substr(0, split));
    const std::optional<std::string> link =
        split == std::string_view::npos ? std::nullopt : std::optional<std::string>(input.substr(split + 1));
    // Tokens are what this client writes into instance.txt: hexadecimal, never a line break or
    // a space (a corrupted instance.txt only makes the hand-over fail).
    if (token.empty() || token.find_first_of(" \r\n") != std::string::npos) return {};
    const HandOverLine request = hand_over_request(token, link);
    const std::string& line = request.text;
    if (!line.ends_with('\n') || line.find('\n') != line.size() - 1) return "a request that is not one line";

    const auto read = parse_hand_over_request(line);
    if (!read) return "a request the listener does not read";
    if (read->token != token) return "the token does not read back";
    std::string expected_link;
    if (link && !request.link_dropped) {
        // What the listener accepts: valid UTF-8 on one line.
        for (const char c : text::utf8_lossy(*link)) {
            if (c != '\r' && c != '\n') expected_link.push_back(c);
        }
    }
    const std::string_view trimmed = text::trim(expected_link);
    const std::optional<std::string> expected =
        trimmed.empty() ? std::nullopt : std::optional<std::string>(std::string(trimmed));
    if (read->link != expected) return "the link does not read back";
    return {};
}

}  // namespace tavi::fuzz
