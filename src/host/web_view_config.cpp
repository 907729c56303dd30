#include "host/web_view_config.h"

#include <utility>

#include "app/log.h"
#include "common/text.h"
#include "host/server_address.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace tavi {
namespace {

std::optional<std::string> insecure_origin_argument(const std::string& start_url) {
    const std::string origin = server_origin(start_url);
    const std::string lower = text::ascii_lower(origin);
    if (!lower.starts_with("http://")) return std::nullopt;
    if (lower.starts_with("http://127.0.0.1") || lower.starts_with("http://localhost")) return std::nullopt;
    if (text::contains_white_space(origin) || origin.find('"') != std::string::npos) return std::nullopt;
    return "--unsafely-treat-insecure-origin-as-secure=" + origin;
}

}  // namespace

std::vector<std::string> browser_arguments(const std::optional<std::string>& start_url) {
    std::vector<std::string> arguments = {
        "--enable-gpu-rasterization",
        "--enable-zero-copy",
        "--ignore-gpu-blocklist",
        "--autoplay-policy=no-user-gesture-required",
        "--disable-features=WebRtcHideLocalIpsWithMdns",
    };
    if (start_url) {
        if (auto insecure = insecure_origin_argument(*start_url)) arguments.push_back(std::move(*insecure));
    }
    return arguments;
}

std::string join_browser_arguments(const std::vector<std::string>& arguments) {
    std::string joined;
    for (const auto& argument : arguments) {
        if (!joined.empty()) joined.push_back(' ');
        joined += argument;
    }
    return joined;
}

std::string prepare_web_profile_folder() {
    std::string folder = platform::web_profile_folder();
    (void)platform::create_folders(folder);
    return folder;
}

WebViewConfig make_web_view_config(WebViewInputs inputs, std::string profile_folder) {
    WebViewConfig config;
    config.profile_folder = std::move(profile_folder);
    config.browser_arguments = browser_arguments(inputs.start_url);
    config.language = std::move(inputs.language);
    if (inputs.start_url) {
        config.initial_content = InitialUrl{std::move(*inputs.start_url)};
    } else {
        config.initial_content = InitialHtml{std::move(inputs.picker_html)};
    }
    config.document_start_scripts = {std::move(inputs.bridge_script)};
    config.on_message = std::move(inputs.on_message);
    config.on_new_window = std::move(inputs.on_new_window);
    config.log = [](const std::string& line) { append_log(line); };
    config.background = VIEW_BACKGROUND;
    config.clipboard_read = ClipboardRead::GrantAutomatically;
    return config;
}

}  // namespace tavi
