#pragma once
// The engine features as WebView2 takes them: one string of Chromium switches, handed to the
// environment as its complete additional browser arguments, so that the loader's own default
// string never applies.

#include <string>

#include "kits/web_view_kit.h"

namespace tavi::platform {

// The switches of the features asked for, in this order, single spaces between them:
// --enable-gpu-rasterization, --enable-zero-copy, --ignore-gpu-blocklist,
// --autoplay-policy=no-user-gesture-required, --disable-features=WebRtcHideLocalIpsWithMdns,
// --unsafely-treat-insecure-origin-as-secure=<origin>. Empty when the engine keeps its defaults.
std::string webview2_browser_arguments(const EngineFeatures& features);

}  // namespace tavi::platform
