// Server addresses and links: whatever a link holds, what it opens names a host, what is saved
// and what is loaded names a host, and a connect link opens only the current server's origin at
// start-up. Uses the data folder the caller set up (server_url.txt is written and removed).

#include <string>

#include "command_line/command_line.h"
#include "common/text.h"
#include "common/url_authority.h"
#include "platform/files.h"
#include "properties/properties.h"
#include "server/server_address.h"
#include "state/state_file.h"

namespace tavi::fuzz {
namespace {

const Settings SETTINGS{
    .default_server_url = "https://default.example", .mirror_host = "m.example", .primary_address = "192.0.2.1"};

void forget_saved_server() { (void)platform::remove_file(state_file_path("server_url.txt")); }

bool is_usable(std::string_view address) {
    return (address.starts_with("http://") || address.starts_with("https://")) && names_a_host(address);
}

std::string check_saved() {
    const auto saved = load_saved_server();
    if (saved && !is_usable(*saved)) return "a saved server without a host was loaded";
    return {};
}

}  // namespace

std::string check_server_address(std::string_view input) {
    forget_saved_server();

    const LinkResult resolved = resolve_link(input, SETTINGS);
    if (resolved.url && !names_a_host(*resolved.url)) return "a link opens an address without a host";
    if (resolved.url && is_connect_link(input) && !is_usable(*resolved.url))
        return "a connect link opens an unusable address";

    const auto connected = connect_address(input, SETTINGS);
    if (connected != resolved.url) return "connect and resolve_link disagree";
    if (std::string broken = check_saved(); !broken.empty()) return broken;
    // Only an origin in exact-case http or https is saved ("HTTPS://x" opens but is not saved).
    if (connected && is_usable(server_origin(*connected)) && !load_saved_server())
        return "a connect address was not saved";

    forget_saved_server();
    save_server(input);
    if (std::string broken = check_saved(); !broken.empty()) return broken;

    if (!write_state_file("server_url.txt", input)) return {};
    if (std::string broken = check_saved(); !broken.empty()) return broken;
    const std::string current = saved_server_or_default(SETTINGS);

    const StartChoice start = choose_start(parse_command_line({"tavi", std::string(input)}), SETTINGS);
    if (start.start_url && !names_a_host(*start.start_url)) return "a start address without a host";
    if (start.start_url && is_connect_link(input) && !same_origin(*start.start_url, current)) {
        return "a connect link opened another server than the current one at start-up";
    }
    if (!start.start_url && start.picker_prefill.empty()) return "the picker without a prefill";
    forget_saved_server();
    return {};
}

}  // namespace tavi::fuzz
