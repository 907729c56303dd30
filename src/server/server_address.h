#pragma once
// Which chat server the client shows: the saved address in server_url.txt, links (web addresses
// and tavi:// links with optional invite and add codes) and the start-up choice.
// Used on the main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "command_line/command_line.h"
#include "common/settings.h"

namespace tavi {

// What a link resolves to; all three absent is the empty result.
struct LinkResult {
    std::optional<std::string> url = std::nullopt;     // the address to open
    std::optional<std::string> invite = std::nullopt;  // invite code
    std::optional<std::string> add = std::nullopt;     // add code

    bool operator==(const LinkResult&) const = default;
};

// Scheme, "://", host and port of a URL: trimmed, trailing "/" removed, everything from the first
// "/", "?" or "#" after "://" dropped. A text without "://" comes back trimmed, without trailing "/".
std::string server_origin(std::string_view text);

// An origin in the form engines report it, for comparing: server_origin with scheme and host in
// lower case and the scheme's default port left out, so "HTTPS://Chat.Example:443" and
// "https://chat.example" match. Empty when the address is not http or https.
std::string comparable_origin(std::string_view address);

// Whether two addresses have the same (non-empty) comparable origin.
bool same_origin(std::string_view a, std::string_view b);

// Whether `link` is a client link of kind connect (tavi://connect?url=...), the kind that names
// a server of its own rather than one on the current server.
bool is_connect_link(std::string_view link);

// The address in server_url.txt, trimmed and without trailing "/"; absent when the file is
// missing, unreadable, not UTF-8, does not begin with "http://" or "https://" (exact case), or
// names no host.
std::optional<std::string> load_saved_server();

// Writes the origin of `url` to server_url.txt when it is an http or https origin that names a
// host; otherwise, or when the write fails, nothing changes.
void save_server(std::string_view url);

// The saved server, else DEFAULT_SERVER_URL.
std::string saved_server_or_default(const Settings& settings);

// Resolves a web link (http, https) or a client link (tavi://invite/<code>, tavi://add/<code>,
// tavi://connect?url=<address>). The kind is matched ignoring ASCII case; codes and addresses keep
// their case and are not percent-decoded. Client invite and add links open on the saved server,
// else on DEFAULT_SERVER_URL. A web or connect address without a host ("https://", "http://@",
// "https:///x") resolves to nothing.
LinkResult resolve_link(std::string_view link, const Settings& settings);

// "connect:" from a page: the address to navigate to, saved as the server first; absent when the
// text does not resolve to an address (then nothing is saved).
std::optional<std::string> connect_address(std::string_view text, const Settings& settings);

struct StartChoice {
    std::optional<std::string> start_url;  // absent: start on the picker page
    std::string script_server_url;         // for the bridge script
    std::string picker_prefill;            // the picker's address field, when there is no start URL
};

// The start-up choice. "--reset"/"--pick" gives no start URL and ignores the link. A connect link
// naming another origin than the saved server (else DEFAULT_SERVER_URL) starts on the picker
// with its address prefilled: any web page can make such a link, so the person confirms the move
// to another server. Otherwise a link argument that resolves to an address starts there, and a
// web link's server is saved; anything else starts on the saved server, else DEFAULT_SERVER_URL.
StartChoice choose_start(const CommandLine& command_line, const Settings& settings);

}  // namespace tavi
