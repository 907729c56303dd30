#pragma once
// The names the view's downloads are saved under (downloads_webkit.cpp): kept apart from the
// WebKit code so that they are tested on their own.

#include <optional>
#include <string>
#include <string_view>

namespace tavi::platform {

// The file name a suggested one is saved under: its last path component, without control
// characters and leading dots or spaces; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// The n-th alternative of a file name: "report (2).tar.gz" for n = 2; the name itself for 0. At
// most 255 bytes, number included: a longer name is cut in its stem, at a UTF-8 boundary, and
// keeps its extension.
std::string numbered_download_name(std::string_view name, unsigned n);

// Creates the file of the first free alternative in `folder` exclusively, so that two downloads
// of one name, or a file that appears meanwhile, never share a path; the download then writes
// over this empty file. None when no alternative can be created.
std::optional<std::string> reserve_download_path(const std::string& folder, std::string_view name);

}  // namespace tavi::platform
