#pragma once
// Links that leave the client: handed to the system's default browser, never opened in a second
// view. Used for "open:" messages and for every page request to open a new window.

#include <optional>
#include <string>
#include <string_view>

namespace tavi {

// The address open_external would hand over: `text` without surrounding Unicode white space,
// when it begins with "https://" or "http://" (case-sensitive) and holds no control character
// (below 0x20, or 0x7F). Otherwise nullopt.
std::optional<std::string> external_address(std::string_view text);

// Starts the system's opener for the address when external_address accepts it, without waiting
// for it. A refused address and a failed start are both silent. Main thread.
void open_external(std::string_view text);

}  // namespace tavi
