#include "platform/url_scheme.h"

#include "platform/env.h"
#include "platform/folders.h"

namespace tavi::platform {

UrlSchemeStore url_scheme_store() {
    return UrlSchemeStore::FreedesktopMime;
}

std::optional<std::string> user_applications_folder() {
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask.
    if (auto data = get_env("XDG_DATA_HOME"); data && !data->empty() && data->front() == '/') {
        return join_path(*data, "applications");
    }
    if (auto home = get_env("HOME"); home && !home->empty()) {
        return join_path(join_path(join_path(*home, ".local"), "share"), "applications");
    }
    return std::nullopt;
}

}  // namespace tavi::platform
