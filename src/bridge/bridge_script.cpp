#include "bridge/bridge_script.h"

#include <array>
#include <utility>

#include "bridge/json_escape.h"

namespace tavi::assets {
extern const std::string_view bridge_js;
}

namespace tavi {

namespace {

using Marker = std::pair<std::string_view, std::string>;

// Replaces each marker in one pass over the template, so that a filled-in value that happens to
// contain a marker's text is never filled in again.
std::string fill(std::string_view text, const std::array<Marker, 4>& markers) {
    std::string out;
    out.reserve(text.size() + 256);
    size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const auto& [marker, value] : markers) {
            if (text.substr(at, marker.size()) == marker) {
                out += value;
                at += marker.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

}  // namespace

std::string build_bridge_script(std::string_view version, std::string_view script_server_url,
                                std::string_view default_url) {
    return fill(assets::bridge_js, {{
                                       {"@VERSION@", json_escape(version)},
                                       {"@SERVER_URL@", json_escape(script_server_url)},
                                       {"@DEFAULT_URL@", json_escape(default_url)},
                                       {"@NATIVE_CAPTURE@", "false"},
                                   }});
}

}  // namespace tavi
