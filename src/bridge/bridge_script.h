#pragma once
// The desktop bridge script: `window.taviDesktop`, the request/reply plumbing and the
// server-picker shortcut, injected into every document the view loads.

#include <string>
#include <string_view>

namespace tavi {

// The bridge script filled with the client version, the script server URL (the fallback of
// `serverUrl` on pages that are not http or https) and the default server URL, each escaped
// with json_escape, and with native capture announced as absent. Built once per process and
// registered as a document-start script after the kit's own `window.ipc` script.
std::string build_bridge_script(std::string_view version, std::string_view script_server_url,
                                std::string_view default_url);

}  // namespace tavi
