#pragma once
// The single-instance guard: the first client listens on a loopback port and publishes the port
// and its instance token in instance.txt; a later launch hands its link over with
// "AUTH <token> <link>\n", and exits when the running client answers "OK\n".

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "instance/hand_over_listener.h"
#include "kits/app_event.h"

namespace tavi {

inline constexpr std::string_view INSTANCE_FILE = "instance.txt";

// The longest request line the listener reads; a peer that sends more without a line feed is
// dropped. The exchange itself needs far less.
inline constexpr size_t REQUEST_LINE_LIMIT = 8 * 1024;

struct HandOverTimeouts {
    std::chrono::milliseconds connect{200};
    std::chrono::milliseconds read{400};  // the least wait for the reply
    std::chrono::milliseconds write{400};
    // The whole hand-over's deadline, from the first connect. A connect that is refused or times
    // out, and a connection closed before its reply, are tried again with growing pauses until
    // then: a burst of launches can fill the running client's queue of pending connections (the
    // kernel retries a dropped connect only after a second), and the listener drops connections
    // that it could not read in time. The reply is awaited until then, too.
    std::chrono::milliseconds deadline{1500};
};

// Hands `link` (or none) to a running client; true when that client accepted. Every failure
// (no or malformed instance.txt, nothing listening or no reply until the deadline, another
// reply) is false.
bool try_hand_over(const std::optional<std::string>& link, const HandOverTimeouts& timeouts = {});

// Binds the loopback listener, makes this run's token, writes instance.txt and starts the
// listener thread, which posts ShowWindow for every accepted hand-over. The token, or none when
// the listener could not be bound, its port read or the token made (no SHA-256): the run then
// goes on without the service.
std::optional<std::string> start_single_instance_service(ProxyRef proxy, const ListenerTimeouts& timeouts = {});

// Deletes instance.txt when it still holds this run's token; another run's file is left alone.
void remove_instance_file(const std::optional<std::string>& token);

// The parts of the exchange, exposed for tests.

struct InstanceRendezvous {
    uint16_t port = 0;
    std::string token;
};

// instance.txt's "<port> <token>": trimmed, split at the first space, port 0 to 65535 with an
// optional "+", token trimmed and non-empty.
std::optional<InstanceRendezvous> parse_instance_file(std::string_view content);

// "AUTH <token> <link>\n" in the form the listener accepts: the link without carriage returns
// and line feeds and made valid UTF-8 the way json_escape does (each invalid sequence becomes
// U+FFFD); the link left out (empty, as when there is none) when the line would then pass
// REQUEST_LINE_LIMIT. A hand-over without its link still brings the running client's window to
// the front, where a refused line would have made this launch a second client.
struct HandOverLine {
    std::string text;
    bool link_dropped = false;  // a link was given but is too long to send
};
HandOverLine hand_over_request(std::string_view token, const std::optional<std::string>& link);

struct HandOverRequest {
    std::string token;
    std::optional<std::string> link;  // none when absent or empty after trimming
};

// A request line as read (line ending included or not); none when it is not "AUTH " and more.
std::optional<HandOverRequest> parse_hand_over_request(std::string_view line);

}  // namespace tavi
