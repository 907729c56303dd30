// Prints what the client puts into pages, built by the client's own code, for the browser tests:
//   page_texts ipc-script
//   page_texts bridge-script <script server url> <default server url>
//   page_texts picker <prefill> <default server url> [package-manager]
//   page_texts load-error <address> <error> <attempt>
//   page_texts reply <id> list|start|on|off
//   page_texts event <checking|up_to_date|updating|restarting>
//   page_texts event update_available <version> <current> <mirror>
//   page_texts event check_error|install_error <text>
//   page_texts event deep_link <invite> <add>
//   page_texts event ptt true|false
//   page_texts event toggle_mute|toggle_deafen
//   page_texts messages   (the dispatcher's patterns: "message <pattern>" and "request <pattern>" lines)

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge_script.h"
#include "bridge/capture_replies.h"
#include "bridge/page_events.h"
#include "common/settings.h"
#include "common/text.h"
#include "common/version.h"
#include "kits/web_view_kit.h"
#include "pages/load_error_page.h"
#include "pages/picker_page.h"
#include "platform/windows/webview2_ipc_script.h"
#include "shell/dispatcher.h"

namespace tavi {
namespace {

std::optional<std::string> event_json(const std::vector<std::string>& a) {
    const std::string& name = a[0];
    if (a.size() == 1) {
        if (name == "checking") return page_event::checking();
        if (name == "up_to_date") return page_event::up_to_date();
        if (name == "updating") return page_event::updating();
        if (name == "restarting") return page_event::restarting();
        if (name == "toggle_mute") return page_event::toggle_mute();
        if (name == "toggle_deafen") return page_event::toggle_deafen();
    }
    if (a.size() == 2 && name == "check_error") return page_event::check_error(a[1]);
    if (a.size() == 2 && name == "install_error") return page_event::install_error(a[1]);
    if (a.size() == 2 && name == "ptt" && (a[1] == "true" || a[1] == "false")) return page_event::ptt(a[1] == "true");
    if (a.size() == 3 && name == "deep_link") return page_event::deep_link(a[1], a[2]);
    if (a.size() == 4 && name == "update_available") return page_event::update_available(a[1], a[2], a[3]);
    return std::nullopt;
}

std::optional<std::string> page_text(const std::vector<std::string>& a) {
    if (a.empty()) return std::nullopt;
    const std::string& what = a[0];
    if (what == "ipc-script" && a.size() == 1) return std::string(platform::WEBVIEW2_IPC_SCRIPT);
    if (what == "bridge-script" && a.size() == 3) return build_bridge_script(APP_VERSION, a[1], a[2]);
    if (what == "picker" && a.size() == 3) return build_picker_page(a[1], Settings{a[2], "", ""});
    if (what == "picker" && a.size() == 4 && a[3] == "package-manager") {
        return build_picker_page(a[1], Settings{a[2], "", ""}, ReleaseInstaller::PackageManager);
    }
    if (what == "load-error" && a.size() == 4) {
        const auto attempt = text::parse_u32(a[3]);
        if (!attempt) return std::nullopt;
        return build_load_error_page(a[1], a[2], *attempt);
    }
    if (what == "reply" && a.size() == 3) {
        const auto id = text::parse_u64(a[1]);
        if (!id) return std::nullopt;
        if (a[2] == "list") return request_reply_script(*id, CAPTURE_SOURCES_REPLY);
        if (a[2] == "start") return request_reply_script(*id, CAPTURE_START_REPLY);
        if (a[2] == "on") return request_reply_script(*id, START_AT_LOGIN_ON_REPLY);
        if (a[2] == "off") return request_reply_script(*id, START_AT_LOGIN_OFF_REPLY);
        return std::nullopt;
    }
    if (what == "messages" && a.size() == 1) {
        std::string lines;
        for (const auto pattern : bridge_message_patterns()) lines += "message " + std::string(pattern) + "\n";
        for (const auto pattern : bridge_request_patterns()) lines += "request " + std::string(pattern) + "\n";
        return lines;
    }
    if (what == "event" && a.size() >= 2) {
        const auto json = event_json({a.begin() + 1, a.end()});
        if (json) return page_event_script(*json);
    }
    return std::nullopt;
}

}  // namespace
}  // namespace tavi

int main(int argc, char** argv) {
    const auto text = tavi::page_text(std::vector<std::string>(argv + 1, argv + argc));
    if (!text) {
        std::fputs("page_texts: unknown request\n", stderr);
        return 2;
    }
    std::fwrite(text->data(), 1, text->size(), stdout);
    return 0;
}
