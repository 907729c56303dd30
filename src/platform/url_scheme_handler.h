#pragma once
// The per-user handler of the tavi:// URL scheme, so that a link opened anywhere starts this
// executable with the link as its argument.
//
// Windows: the registry under HKCU\Software\Classes\tavi, read through the registry functions and
//          written with reg.exe (windows/url_scheme_registry.cpp).
// Linux:   a desktop entry in $XDG_DATA_HOME/applications (default ~/.local/share/applications),
//          made the scheme's default handler with xdg-mime and read back from the mimeapps.list
//          files (linux/url_scheme_xdg.cpp); an
//          executable path that some launcher cannot start is named through a symbolic link.
//
// The handler's command line puts "--" between the executable and the link, so that a crafted
// link cannot pass itself off as an option: the command line ends its options at "--".

#include <string>

#include "platform/process.h"

namespace tavi::platform {

// Whether the store already names this executable's command, read without starting any program,
// so that a start whose handler is current runs none.
bool url_scheme_handler_is_current(const std::string& executable);

// Makes `executable` the handler, running the store's programs through `run`; nothing is written
// when the store already names this executable's command. Failures are not reported: the client
// works without the handler, and the next start tries again.
void register_url_scheme_handler(const std::string& executable, const ProcessRunner& run);

// Removes the per-user handler when it names `executable` (a copy whose package registers the
// scheme itself, so that the user's own handler would hide the package's and outlive it); a
// handler of another copy stays. Failures are not reported.
void remove_url_scheme_handler(const std::string& executable, const ProcessRunner& run);

}  // namespace tavi::platform
