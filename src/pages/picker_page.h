#pragma once
// The built-in server picker page: the embedded template with its placeholders filled in, loaded
// into the view as an HTML string.

#include <string>
#include <string_view>

#include "common/settings.h"

namespace tavi {

// Escapes for HTML text and double-quoted attributes: "&", then the double quote, "<" and ">".
// Single quotes and everything else stay as they are.
std::string html_escape(std::string_view text);

// Who installs the releases that the page's update check finds: the client itself, or the
// system's package manager, for a copy it installed (then the page offers no install button).
enum class ReleaseInstaller { Client, PackageManager };

// The picker page with `prefill` in the address field, APP_VERSION beside the heading and
// DEFAULT_SERVER_URL in the field's placeholder and the first preset. Every inserted value is
// passed through html_escape, and no inserted value is searched for placeholders again.
std::string build_picker_page(std::string_view prefill, const Settings& settings,
                              ReleaseInstaller installer = ReleaseInstaller::Client);

}  // namespace tavi
