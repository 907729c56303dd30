/*
 * Turns the engine features into one string of browser switches by testing each feature in a fixed
 * order and appending its switch, so equal features give equal strings.
 */
#include "platform/windows/webview2_browser_arguments.h"

#include <string_view>

namespace tavi::platform {
namespace {

constexpr std::string_view GPU_RASTERIZATION = "--enable-gpu-rasterization";
constexpr std::string_view ZERO_COPY = "--enable-zero-copy";
constexpr std::string_view IGNORE_GPU_BLOCKLIST = "--ignore-gpu-blocklist";
constexpr std::string_view AUTOPLAY_WITHOUT_GESTURE = "--autoplay-policy=no-user-gesture-required";
constexpr std::string_view EXPOSE_LOCAL_ADDRESSES = "--disable-features=WebRtcHideLocalIpsWithMdns";
constexpr std::string_view INSECURE_ORIGIN_AS_SECURE = "--unsafely-treat-insecure-origin-as-secure=";

// Puts the space before an argument, and only if something precedes it, so the result has no
// leading or trailing separator.
void append(std::string& arguments, std::string_view argument) {
    if (!arguments.empty()) arguments.push_back(' ');
    arguments += argument;
}

}  // namespace

std::string webview2_browser_arguments(const EngineFeatures& features) {
    std::string arguments;
    if (features.gpu_rasterization) append(arguments, GPU_RASTERIZATION);
    if (features.zero_copy_uploads) append(arguments, ZERO_COPY);
    if (features.ignore_gpu_blocklist) append(arguments, IGNORE_GPU_BLOCKLIST);
    if (features.autoplay == MediaAutoplay::WithoutUserGesture) append(arguments, AUTOPLAY_WITHOUT_GESTURE);
    if (features.webrtc_local_addresses == WebRtcLocalAddresses::Exposed) append(arguments, EXPOSE_LOCAL_ADDRESSES);
    // Tested before it is dereferenced. The origin is joined to its switch first, because append
    // would put a space between them.
    if (features.insecure_origin_treated_as_secure) {
        append(arguments, std::string(INSECURE_ORIGIN_AS_SECURE) + *features.insecure_origin_treated_as_secure);
    }
    return arguments;
}

}  // namespace tavi::platform
