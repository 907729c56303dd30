#pragma once
// The client's built-in settings. The entry point makes them from the build's values; tests make
// their own to point the built-in sites at local servers without a special build.

#include <string>

namespace tavi {

struct Settings {
    std::string default_server_url;  // DEFAULT_SERVER_URL: https, no trailing slash
    std::string mirror_host;         // MIRROR_HOST
    std::string primary_address;     // PRIMARY_ADDRESS: IPv4 literal of the primary site
    // RELEASE_PUBLIC_KEY: base64 of the release key's P-256 point (0x04, X, Y). When set, a
    // manifest counts only with a valid manifest.txt.sig beside it; empty checks no signature
    // (and is what a Settings made without it holds).
    std::string release_public_key = {};
};

// The settings this build was configured with.
Settings built_in_settings();

}  // namespace tavi
