#pragma once
// The environment options object the kit hands to the loader: the SDK's
// ICoreWebView2EnvironmentOptions, implemented here (the SDK's own implementation is a header of
// WRL templates that MinGW-w64 does not carry).

#include <string>

#include "platform/windows/webview2_com.h"

namespace tavi::platform::webview2 {

// Options answering the additional browser arguments and the language; every other option is
// left unset (NULL, FALSE). One reference, the caller's.
ComRef<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments, std::wstring language);

}  // namespace tavi::platform::webview2
