/*
 * Turns the start-up inputs into the configuration from which the web view is built.
 * make_web_view_config takes its inputs by value and moves the strings and handlers out of them,
 * derives the engine features from the start URL, and chooses between that URL and the picker
 * page. The profile folder comes in as an argument and is not created there;
 * prepare_web_profile_folder does that work.
 */
#include "view/web_view_config.h"

#include <utility>

#include "common/text.h"
#include "log/log.h"
#include "platform/files.h"
#include "server/server_address.h"
#include "state/client_folders.h"

namespace tavi {
namespace {

// Browsers withhold features such as the microphone from pages on plain http from another machine,
// and the origin returned here is the one to be exempted. Nothing is returned for https, which
// needs no exemption.
std::optional<std::string> insecure_origin_treated_as_secure(const std::string& start_url) {
    const std::string origin = server_origin(start_url);
    const std::string lower = text::ascii_lower(origin);
    if (!lower.starts_with("http://")) return std::nullopt;
    if (lower.starts_with("http://127.0.0.1") || lower.starts_with("http://localhost")) return std::nullopt;
    if (text::contains_white_space(origin) || origin.find('"') != std::string::npos) return std::nullopt;
    return origin;
}

}  // namespace

EngineFeatures engine_features(const std::optional<std::string>& start_url) {
    EngineFeatures features;
    features.gpu_rasterization = true;
    features.zero_copy_uploads = true;
    features.ignore_gpu_blocklist = true;
    features.autoplay = MediaAutoplay::WithoutUserGesture;
    features.webrtc_local_addresses = WebRtcLocalAddresses::Exposed;
    if (start_url) features.insecure_origin_treated_as_secure = insecure_origin_treated_as_secure(*start_url);
    return features;
}

// The path is returned even when the folder could not be created, so a result is no proof that the
// folder exists.
std::string prepare_web_profile_folder() {
    std::string folder = client_folders().web_profile;
    (void)platform::create_folders(folder);  // the engine reports an unusable profile folder itself
    return folder;
}

WebViewConfig make_web_view_config(WebViewInputs inputs, std::string profile_folder) {
    WebViewConfig config;
    config.profile_folder = std::move(profile_folder);
    config.cache_folder = client_folders().web_cache;
    // Has to run before the start URL is moved into the initial content below; afterwards it would
    // read a moved-from string.
    config.features = engine_features(inputs.start_url);
    config.language = std::move(inputs.language);
    if (inputs.start_url) {
        config.initial_content = InitialUrl{std::move(*inputs.start_url)};
    } else {
        config.initial_content = InitialHtml{std::move(inputs.picker_html)};
    }
    config.document_start_scripts = {std::move(inputs.bridge_script)};
    config.on_message = std::move(inputs.on_message);
    config.on_new_window = std::move(inputs.on_new_window);
    // The lambda captures nothing, so it stays valid after the inputs are gone.
    config.log = [](const std::string& line) { append_log(line); };
    config.background = VIEW_BACKGROUND;
    config.clipboard_read = ClipboardRead::GrantAutomatically;
    return config;
}

}  // namespace tavi
