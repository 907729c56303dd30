#include "host/picker_page.h"

#include <array>
#include <utility>

#include "common/version.h"
#include "host/server_address.h"

namespace tavi::assets {
extern const std::string_view picker_page_template;
}

namespace tavi {

namespace {

// The preset's label shows what follows "://" in the origin: the host and any port.
std::string host_of(std::string_view url) {
    const std::string origin = server_origin(url);
    const size_t scheme_end = origin.find("://");
    return scheme_end == std::string::npos ? origin : origin.substr(scheme_end + 3);
}

using Substitution = std::pair<std::string_view, std::string>;

// Replaces every placeholder of the template in one pass, so a value that happens to contain a
// placeholder's name stays as it is.
template <size_t N>
std::string fill(std::string_view page, const std::array<Substitution, N>& substitutions) {
    std::string out;
    out.reserve(page.size() + 256);
    size_t at = 0;
    while (at < page.size()) {
        const Substitution* match = nullptr;
        if (page.compare(at, 2, "__") == 0) {
            for (const auto& substitution : substitutions) {
                if (page.compare(at, substitution.first.size(), substitution.first) == 0) match = &substitution;
            }
        }
        if (match) {
            out += match->second;
            at += match->first.size();
        } else {
            out.push_back(page[at]);
            ++at;
        }
    }
    return out;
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

std::string build_picker_page(std::string_view prefill, const Settings& settings) {
    const std::array<Substitution, 4> substitutions{{
        {"__APP_VERSION__", html_escape(APP_VERSION)},
        {"__DEFAULT_URL__", html_escape(prefill)},
        {"__DEFAULT_SERVER_URL__", html_escape(settings.default_server_url)},
        {"__DEFAULT_SERVER_HOST__", html_escape(host_of(settings.default_server_url))},
    }};
    return fill(assets::picker_page_template, substitutions);
}

}  // namespace tavi
