#pragma once
// What the web view is built from: the browser profile folder, the engine features, the first
// content, the scripts and the handlers. Decided once, at start-up; a server chosen later in the
// picker does not change the features until the next start.

#include <optional>
#include <string>

#include "kits/web_view_kit.h"

namespace tavi {

// The page colour #101216 behind every document.
inline constexpr RgbaColour VIEW_BACKGROUND{0x10, 0x12, 0x16, 0xFF};

// GPU rasterization, zero-copy uploads, the GPU blocklist ignored, autoplay without a gesture and
// WebRTC local addresses exposed, always; an insecure origin treated as secure only for a start
// URL whose server origin is plain http on another machine (not 127.0.0.1 or localhost) and holds
// no white space or quotation mark.
EngineFeatures engine_features(const std::optional<std::string>& start_url);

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

// The kit's configuration: the profile folder, the engine features, the start URL or the picker HTML,
// the bridge script as the one document-start script, the handlers, the page colour, and
// clipboard reads granted.
WebViewConfig make_web_view_config(WebViewInputs inputs, std::string profile_folder);

}  // namespace tavi
