#include "platform/release_files.h"

namespace tavi::platform {

std::string_view binary_entry_name() { return "tavi.exe"; }

std::optional<std::string_view> loader_entry_name() { return "WebView2Loader.dll"; }

}  // namespace tavi::platform
