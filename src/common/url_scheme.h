#pragma once
// The client's own URL scheme: a "tavi://" link opened anywhere starts the client with it.

#include <string>
#include <string_view>

#include "common/text.h"

namespace tavi {

inline constexpr std::string_view URL_SCHEME = "tavi";

// "tavi://", with which a client link begins.
inline std::string client_link_prefix() { return std::string(URL_SCHEME) + "://"; }

// Whether `text` begins with a client link's prefix, the scheme in any ASCII case.
inline bool is_client_link(std::string_view text) {
    return text::starts_with_ignoring_case(text, client_link_prefix());
}

}  // namespace tavi
