#pragma once
// The authority of a URL (user info, host, port), read the way an HTTP client reads it, so that
// rules about where an address leads look at the host the client would really contact and not at
// a prefix of the text.

#include <optional>
#include <string_view>

namespace tavi {

struct UrlAuthority {
    std::optional<std::string_view> user_info;  // before the "@", when there is one
    std::string_view host;                      // may be empty; an IPv6 literal keeps its brackets
    std::optional<std::string_view> port;       // after the host's ":", when there is one; may be empty
};

// The authority of `url`: what follows the first "://" up to the first "/", "?", "#" or "\"
// (some clients take a backslash for a slash). Absent when there is no "://", when the
// authority holds more than one "@" (clients disagree on which one ends the user info), when an
// opening "[" has no "]", or when something other than ":" follows the host.
std::optional<UrlAuthority> url_authority(std::string_view url);

// Whether `url` names a host: an authority whose host is not empty and holds no ASCII control
// character, no Unicode white space and no "%".
bool names_a_host(std::string_view url);

}  // namespace tavi
