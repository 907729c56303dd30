#include "platform/external_opener.h"

namespace tavi::platform {

ExternalOpenCommand external_open_command(const std::string& url) {
    return {"rundll32.exe", {"url.dll,FileProtocolHandler", url}, ConsoleWindow::Hidden};
}

}  // namespace tavi::platform
