#pragma once
// The built-in page shown in place of an address the view could not load: it names the address
// and the engine's reason, offers Retry and the server picker, and tries again by itself with a
// growing pause, leaving for the address once its server answers. Loaded as an HTML string, like
// the picker, so that the bridge and the picker shortcut work on it.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavi {

// `attempt` counts the failures of the same address in a row before this one (0 for the first);
// the page's pause before its next try grows with it. The address and the reason go through
// html_escape; no inserted value is searched for placeholders again.
std::string build_load_error_page(std::string_view address, std::string_view error, uint32_t attempt);

}  // namespace tavi
