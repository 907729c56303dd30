#include "platform/external_opener.h"

namespace tavi::platform {

ExternalOpenCommand external_open_command(const std::string& url) {
    return {"xdg-open", {url}, ConsoleWindow::Default};
}

}  // namespace tavi::platform
