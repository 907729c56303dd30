#pragma once
// The one escaping rule for every string value that goes into JSON built by the client: page
// events, request replies, the bridge script and the command-line status line.

#include <string>
#include <string_view>

namespace tavi {

// Escapes `text` to stand between double quotes in JSON or in a script: quotation mark and
// backslash get a backslash, TAB, LF and CR become \t, \n and \r, the other control characters
// U+0000 to U+001F become \u00xx in lower-case hexadecimal; everything else, "/" and all
// non-ASCII included, stays as it is. Bytes that are not valid UTF-8 become U+FFFD, so the
// result is always valid UTF-8. The caller adds the quotes.
std::string json_escape(std::string_view text);

}  // namespace tavi
