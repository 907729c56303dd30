#include "platform/url_scheme.h"

namespace tavi::platform {

UrlSchemeStore url_scheme_store() {
    return UrlSchemeStore::WindowsRegistry;
}

std::optional<std::string> user_applications_folder() {
    return std::nullopt;
}

}  // namespace tavi::platform
