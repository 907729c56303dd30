/*
 * Turns links and addresses into a server URL with an optional invite or add value, and remembers
 * the chosen server in a state file. resolve_link sorts the text into web links and client links,
 * and connect_address and choose_start build on its result and decide what is saved. Addresses are
 * checked before they are written and again after they are read, so an unusable file leads to the
 * default server.
 */
#include "server/server_address.h"

#include "common/text.h"
#include "common/url_authority.h"
#include "common/url_scheme.h"
#include "state/state_file.h"

namespace tavi {

namespace {

constexpr std::string_view SERVER_FILE = "server_url.txt";

bool is_http_or_https(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

// An address with a host, in UTF-8 (server_url.txt is UTF-8 text: an address that is not would
// be saved over the previous server and then never loaded).
bool names_a_usable_host(std::string_view address) { return text::is_valid_utf8(address) && names_a_host(address); }

// A server address the client can use: http or https (exact case) with a host. "https://",
// "http://@" or "https:///x" name none and would be saved as a server that every invite then
// builds on.
bool is_usable_server_address(std::string_view text) { return is_http_or_https(text) && names_a_usable_host(text); }

// Sets `invite` and `add` from the pieces of a web link's query; the last piece of each wins.
void read_web_query(std::string_view url, LinkResult& result) {
    const size_t question = url.find('?');
    if (question == std::string_view::npos) return;
    std::string_view query = url.substr(question + 1);
    // A fragment is not part of the query; without a "#", find gives npos and the whole rest is
    // kept.
    query = query.substr(0, query.find('#'));
    for (const std::string_view piece : text::split(query, '&')) {
        // An empty value is skipped and does not clear an earlier one: "add=a&add=" leaves "a".
        if (piece.starts_with("add=") && piece.size() > 4) result.add = std::string(piece.substr(4));
        if (piece.starts_with("invite=") && piece.size() > 7) result.invite = std::string(piece.substr(7));
    }
}

LinkResult resolve_web_link(std::string_view trimmed) {
    LinkResult result;
    // Trimmed before the query is read, so a slash at the end of the link does not become part of
    // an invite or add value.
    const std::string_view url = text::trim_trailing(trimmed, '/');
    if (!names_a_usable_host(url)) return result;
    result.url = std::string(url);
    read_web_query(url, result);
    return result;
}

// tavi://connect?url=<address>: the first "url=" piece decides.
LinkResult resolve_connect(std::string_view query) {
    for (const std::string_view piece : text::split(query, '&')) {
        if (!piece.starts_with("url=")) continue;
        const std::string_view address = piece.substr(4);
        // An unusable first address ends the search; a later "url=" piece is not tried in its
        // place.
        if (!is_usable_server_address(address)) return {};
        return LinkResult{.url = std::string(text::trim_trailing(address, '/'))};
    }
    return {};
}

struct ClientLinkParts {
    std::string kind;        // lower case
    std::string value;       // trimmed
    // A view into the text given to client_link_parts, valid only as long as that text is.
    std::string_view query;  // everything after the first "?"
};

// The text must already have passed is_client_link: the prefix is cut off by length alone, without
// being compared again. If "Invite/abc/?x=1" follows the prefix, the kind is "invite", the value
// "abc" and the query "x=1".
ClientLinkParts client_link_parts(std::string_view trimmed) {
    const std::string_view rest = trimmed.substr(client_link_prefix().size());
    const size_t question = rest.find('?');
    const std::string_view query = question == std::string_view::npos ? std::string_view{} : rest.substr(question + 1);
    std::string_view path = rest.substr(0, question);
    path = path.substr(0, path.find('#'));
    path = text::trim_trailing(text::trim_leading(path, '/'), '/');

    const size_t slash = path.find('/');
    // Only the kind is lowered; the value keeps its case. Without a slash the path is all kind and
    // the value is empty.
    return ClientLinkParts{
        .kind = text::ascii_lower(path.substr(0, slash)),
        .value = std::string(slash == std::string_view::npos ? std::string_view{} : text::trim(path.substr(slash + 1))),
        .query = query,
    };
}

LinkResult resolve_client_link(std::string_view trimmed, const Settings& settings) {
    const auto [kind, value, query] = client_link_parts(trimmed);

    if (kind == "connect") return resolve_connect(query);
    if (value.empty() || (kind != "invite" && kind != "add")) return {};
    const std::string url = saved_server_or_default(settings) + "/?" + kind + "=" + value;
    if (kind == "invite") return LinkResult{.url = url, .invite = value};
    return LinkResult{.url = url, .add = value};
}

}  // namespace

std::string comparable_origin(std::string_view address) {
    std::string origin = text::ascii_lower(server_origin(address));
    std::string_view default_port;
    if (origin.starts_with("https://")) {
        default_port = ":443";
    } else if (origin.starts_with("http://")) {
        default_port = ":80";
    } else {
        return {};
    }
    if (origin.ends_with(default_port)) return origin.substr(0, origin.size() - default_port.size());
    return origin;
}

bool same_origin(std::string_view a, std::string_view b) {
    const std::string origin = comparable_origin(a);
    // Without the check for empty, two addresses that are neither http nor https would count as
    // the same origin.
    return !origin.empty() && origin == comparable_origin(b);
}

bool is_connect_link(std::string_view link) {
    const std::string_view trimmed = text::trim(link);
    if (!is_client_link(trimmed)) return false;
    return client_link_parts(trimmed).kind == "connect";
}

std::string server_origin(std::string_view text) {
    const std::string_view trimmed = text::trim_trailing(text::trim(text), '/');
    const size_t scheme_end = trimmed.find("://");
    if (scheme_end == std::string_view::npos) return std::string(trimmed);
    const std::string_view head = trimmed.substr(0, scheme_end + 3);
    std::string_view authority = trimmed.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    return std::string(head) + std::string(authority);
}

std::optional<std::string> load_saved_server() {
    const auto content = read_state_file(SERVER_FILE);
    if (!content) return std::nullopt;
    const std::string_view trimmed = text::trim(*content);
    // Content that fails the check counts as no saved server, and saved_server_or_default then
    // uses the setting.
    if (!is_usable_server_address(trimmed)) return std::nullopt;
    return std::string(text::trim_trailing(trimmed, '/'));
}

// Stores only the origin, so the path and query of an invite link do not reach the file. An
// unusable address leaves the previous server in place, and a failed write is ignored.
void save_server(std::string_view url) {
    const std::string origin = server_origin(url);
    if (origin.size() <= 6 || !is_usable_server_address(origin)) return;
    (void)write_state_file(SERVER_FILE, origin);
}

std::string saved_server_or_default(const Settings& settings) {
    return load_saved_server().value_or(settings.default_server_url);
}

LinkResult resolve_link(std::string_view link, const Settings& settings) {
    const std::string_view trimmed = text::trim(link);
    if (trimmed.size() <= 6) return {};
    const std::string lower = text::ascii_lower(trimmed);
    // The scheme is matched on the lowered copy, but the trimmed original is passed on, so paths
    // and invite values keep their case.
    if (lower.starts_with("http://") || lower.starts_with("https://")) return resolve_web_link(trimmed);
    if (is_client_link(lower)) return resolve_client_link(trimmed, settings);
    return {};
}

std::optional<std::string> connect_address(std::string_view text, const Settings& settings) {
    LinkResult resolved = resolve_link(text, settings);
    // Only the origin is saved, while the caller gets the full URL with its query.
    if (resolved.url) save_server(*resolved.url);
    return std::move(resolved.url);
}

// Either start_url is set and is to be opened, or picker_prefill holds the address for the picker.
// script_server_url is filled on both routes.
StartChoice choose_start(const CommandLine& command_line, const Settings& settings) {
    StartChoice choice;
    if (!command_line.pick) {
        if (command_line.link) {
            choice.start_url = resolve_link(*command_line.link, settings).url;
            // A connect link that names another server than the present one is not opened or saved
            // here: its address only fills the picker, and the scripts keep the present server.
            if (choice.start_url && is_connect_link(*command_line.link) &&
                !same_origin(*choice.start_url, saved_server_or_default(settings))) {
                choice.picker_prefill = std::move(*choice.start_url);
                // Moving the string out leaves the optional engaged, so it has to be reset to mean
                // no start URL.
                choice.start_url.reset();
                choice.script_server_url = saved_server_or_default(settings);
                return choice;
            }
            // Only web links are saved. Invite and add links were built on the saved or default
            // server, and a connect link that gets this far has that server's origin.
            if (choice.start_url && !is_client_link(*command_line.link)) {
                save_server(*choice.start_url);
            }
        }
        // Covers both a start without a link and a link that could not be resolved.
        if (!choice.start_url) choice.start_url = saved_server_or_default(settings);
    }
    choice.script_server_url = choice.start_url ? server_origin(*choice.start_url) : saved_server_or_default(settings);
    // Reached without a start URL only when the command line asked for the picker, which then
    // offers the saved or default server.
    if (!choice.start_url) choice.picker_prefill = choice.script_server_url;
    return choice;
}

}  // namespace tavi
