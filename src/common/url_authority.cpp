/*
 * Splits a URL's authority at its delimiters without judging the scheme or the port. Structure
 * that cannot be split clearly, such as a second @ or an unclosed bracket, gives nullopt.
 * names_a_host builds on this split and adds the checks on the host.
 */
#include "common/url_authority.h"

#include <algorithm>

#include "common/text.h"

namespace tavi {

std::optional<UrlAuthority> url_authority(std::string_view url) {
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    std::string_view authority = url.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));

    UrlAuthority parts;
    if (const size_t at = authority.find('@'); at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos) return std::nullopt;
        parts.user_info = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }

    size_t host_end = 0;
    // The colons inside brackets belong to the address: `[::1]:8080` gives host `[::1]` and port
    // 8080.
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host_end = close + 1;
    } else {
        // Without a colon, find gives npos, the largest size_t, so min picks the end.
        host_end = std::min(authority.find(':'), authority.size());
    }
    parts.host = authority.substr(0, host_end);
    const std::string_view after_host = authority.substr(host_end);
    if (after_host.empty()) return parts;
    if (after_host.front() != ':') return std::nullopt;
    parts.port = after_host.substr(1);
    return parts;
}

bool names_a_host(std::string_view url) {
    const auto authority = url_authority(url);
    if (!authority || authority->host.empty()) return false;
    // Unicode white space too: a state file read back is trimmed of it, so such a host could be
    // saved but never loaded again.
    if (text::contains_white_space(authority->host)) return false;
    return std::ranges::none_of(authority->host, [](char c) {
        // Without the cast, non-ASCII bytes could be negative and be refused as control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == '%';
    });
}

}  // namespace tavi
