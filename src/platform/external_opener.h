#pragma once
// The system program that opens an address in the user's default browser (or whatever handles
// its scheme), started as a separate process that the client does not wait for.
//
// Windows: rundll32.exe url.dll,FileProtocolHandler <url>, without a console window.
// Linux:   xdg-open <url>.

#include <string>
#include <vector>

#include "platform/process.h"

namespace tavi::platform {

struct ExternalOpenCommand {
    std::string program;
    std::vector<std::string> arguments;  // the address is always one argument of its own
    ConsoleWindow console = ConsoleWindow::Default;
};

ExternalOpenCommand external_open_command(const std::string& url);

}  // namespace tavi::platform
