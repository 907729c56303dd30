#include "pages/picker_page.h"

#include <array>

#include "common/version.h"
#include "embedded_assets.h"
#include "pages/page_template.h"
#include "server/server_address.h"

namespace tavi {

namespace {

// The preset's label shows what follows "://" in the origin: the host and any port.
std::string host_of(std::string_view url) {
    const std::string origin = server_origin(url);
    const size_t scheme_end = origin.find("://");
    return scheme_end == std::string::npos ? origin : origin.substr(scheme_end + 3);
}

}  // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string build_picker_page(std::string_view prefill, const Settings& settings, ReleaseInstaller installer) {
    const std::array<text::Substitution, 6> substitutions{{
        page_head(),
        {"__APP_VERSION__", html_escape(APP_VERSION)},
        {"__DEFAULT_URL__", html_escape(prefill)},
        {"__DEFAULT_SERVER_URL__", html_escape(settings.default_server_url)},
        {"__DEFAULT_SERVER_HOST__", html_escape(host_of(settings.default_server_url))},
        {"__RELEASE_INSTALLER__", installer == ReleaseInstaller::PackageManager ? "package-manager" : "client"},
    }};
    return text::fill_placeholders(assets::picker_page_template, substitutions);
}

}  // namespace tavi
