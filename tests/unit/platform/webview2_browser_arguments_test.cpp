/*
 * Checks the browser arguments handed to WebView2 for a set of engine features. engine_features
 * turns an optional start URL into features, and webview2_browser_arguments turns those into one
 * string with single spaces between the switches. The first test takes both steps together, the
 * second sets one feature at a time.
 */
#include "platform/windows/webview2_browser_arguments.h"

#include <gtest/gtest.h>

#include "view/web_view_config.h"

namespace tavi::platform {
namespace {

// Expected for every start URL. The whole string is compared, so the order of the switches counts
// too.
const std::string FIVE =
    "--enable-gpu-rasterization --enable-zero-copy --ignore-gpu-blocklist "
    "--autoplay-policy=no-user-gesture-required --disable-features=WebRtcHideLocalIpsWithMdns";

TEST(WebView2BrowserArguments, TheClientsFeaturesGiveTheExactSwitchList) {
    const struct {
        std::optional<std::string> start_url;
        std::optional<std::string> sixth;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"HTTP://Chat.LAN:8080/room/1?x=y", "--unsafely-treat-insecure-origin-as-secure=HTTP://Chat.LAN:8080"},
        {"http://10.0.0.5", "--unsafely-treat-insecure-origin-as-secure=http://10.0.0.5"},
        {"http://localhost:8443/", std::nullopt},
        {"http://LOCALHOST", std::nullopt},
        {"http://127.0.0.1:9000/x", std::nullopt},
        {"https://chat.example", std::nullopt},
        {"http://bad host/x", std::nullopt},
        {"http://bad\"host", std::nullopt},
        {"http://nbsp\u00a0host", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string expected = c.sixth ? FIVE + " " + *c.sixth : FIVE;
        EXPECT_EQ(webview2_browser_arguments(engine_features(c.start_url)), expected)
            << c.start_url.value_or("(picker)");
    }
}

TEST(WebView2BrowserArguments, EachFeatureAloneIsItsOwnSwitchAndTheDefaultsAreNone) {
    EXPECT_EQ(webview2_browser_arguments(EngineFeatures{}), "");
    const struct {
        void (*ask)(EngineFeatures& features);
        std::string arguments;
    } cases[] = {
        {[](EngineFeatures& f) { f.gpu_rasterization = true; }, "--enable-gpu-rasterization"},
        {[](EngineFeatures& f) { f.zero_copy_uploads = true; }, "--enable-zero-copy"},
        {[](EngineFeatures& f) { f.ignore_gpu_blocklist = true; }, "--ignore-gpu-blocklist"},
        {[](EngineFeatures& f) { f.autoplay = MediaAutoplay::WithoutUserGesture; },
         "--autoplay-policy=no-user-gesture-required"},
        {[](EngineFeatures& f) { f.webrtc_local_addresses = WebRtcLocalAddresses::Exposed; },
         "--disable-features=WebRtcHideLocalIpsWithMdns"},
        {[](EngineFeatures& f) { f.insecure_origin_treated_as_secure = "http://lan"; },
         "--unsafely-treat-insecure-origin-as-secure=http://lan"},
    };
    for (const auto& c : cases) {
        // Starts from the defaults each time, so no feature carries over from the case before.
        EngineFeatures features;
        c.ask(features);
        EXPECT_EQ(webview2_browser_arguments(features), c.arguments);
    }
}

}  // namespace
}  // namespace tavi::platform
