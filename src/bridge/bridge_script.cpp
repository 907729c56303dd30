/*
 * Fills the embedded bridge script's placeholders with this client's values.
 */
#include "bridge/bridge_script.h"

#include <array>

#include "bridge/json_escape.h"
#include "common/text.h"
#include "embedded_assets.h"

namespace tavi {

std::string build_bridge_script(std::string_view version, std::string_view script_server_url,
                                std::string_view default_url) {
    // The three texts are escaped so that a quote or backslash cannot end a string literal early;
    // json_escape adds no quotes itself. "false" goes in as a bare literal.
    const std::array<text::Substitution, 4> substitutions{{
        {"@VERSION@", json_escape(version)},
        {"@SERVER_URL@", json_escape(script_server_url)},
        {"@DEFAULT_URL@", json_escape(default_url)},
        {"@NATIVE_CAPTURE@", "false"},
    }};
    return text::fill_placeholders(assets::bridge_js, substitutions);
}

}  // namespace tavi
