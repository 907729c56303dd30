#pragma once
// The environment options object the kit hands to the loader: ICoreWebView2EnvironmentOptions
// implemented here, since no SDK object exists on this side.

#include <string>

#include "platform/windows/webview2_com.h"

namespace tavi::platform::webview2 {

// Options answering the additional browser arguments and the language; every other option is
// left unset (NULL, FALSE). One reference, the caller's.
ComRef<EnvironmentOptions> make_environment_options(std::wstring browser_arguments, std::wstring language);

}  // namespace tavi::platform::webview2
