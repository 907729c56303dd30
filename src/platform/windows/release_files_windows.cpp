#include "platform/release_files.h"

namespace tavi::platform {

std::string_view binary_entry_name() { return "tavi.exe"; }

std::optional<std::string_view> loader_entry_name() { return "WebView2Loader.dll"; }

// Besides, the executable imports it: a start could not move a backup back over the loaded file.
bool loader_bound_to_build() { return false; }

}  // namespace tavi::platform
