#pragma once
// What the web view is built from: the browser profile folder, the engine's arguments, the first
// content, the scripts and the handlers. Decided once, at start-up; a server chosen later in the
// picker does not change the arguments until the next start.

#include <optional>
#include <string>
#include <vector>

#include "kits/web_view_kit.h"

namespace tavi {

// The page colour #101216 behind every document.
inline constexpr RgbaColour VIEW_BACKGROUND{0x10, 0x12, 0x16, 0xFF};

// The engine's switches in order; a sixth only for a start URL whose server origin is plain http
// on another machine (not 127.0.0.1 or localhost) and holds no white space or quotation mark:
// "--unsafely-treat-insecure-origin-as-secure=<origin>" in the start URL's own letter case.
std::vector<std::string> browser_arguments(const std::optional<std::string>& start_url);

// The list as one string, single spaces between the items, as WebView2 takes it.
std::string join_browser_arguments(const std::vector<std::string>& arguments);

// The web profile folder, created with its parents when missing (a failure is left for the
// engine to report).
std::string prepare_web_profile_folder();

struct WebViewInputs {
    std::optional<std::string> start_url;  // none: the picker page
    std::string picker_html;               // the picker page, used only without a start URL
    std::string bridge_script;             // already filled
    std::string language;                  // the user's locale name, for navigator.language
    MessageHandler on_message;
    NewWindowHandler on_new_window;
};

// The kit's configuration: the profile folder, the arguments, the start URL or the picker HTML,
// the bridge script as the one document-start script, the handlers, the page colour, and
// clipboard reads granted.
WebViewConfig make_web_view_config(WebViewInputs inputs, std::string profile_folder);

}  // namespace tavi
