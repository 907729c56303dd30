#pragma once
// The single-instance listener: serves hand-over connections on the loopback listener for the
// rest of the run, on one thread.
//
// Every connection has one deadline for its whole request line, counted from its accept, and all
// open connections are served at once (poll/WSAPoll), so no number of slow, silent or flooding
// peers can keep a real hand-over waiting past its own deadline: each such peer costs one slot
// for at most the deadline. The slots are bounded; when all are taken, the connection nearest its
// deadline gives up its slot to a new one. A connection is read once more as it goes: a line that
// arrived while this thread got no time (a loaded machine) is still served. When accepting fails
// (descriptors exhausted, say), the listener backs off, doubling the pause, instead of retrying at
// once, and goes on serving the connections it has.

#include <chrono>
#include <cstddef>
#include <string>

#include "kits/app_event.h"
#include "platform/tcp.h"

namespace tavi {

struct ListenerTimeouts {
    std::chrono::milliseconds line{400};  // from accept to the request line's line feed
};

struct ListenerLimits {
    size_t connections = 256;                       // open at once
    std::chrono::milliseconds first_back_off{10};   // after an accept failure, doubling
    std::chrono::milliseconds longest_back_off{1000};
};

// Accepts, reads request lines and answers accepted hand-overs with "OK\n" and a ShowWindow
// post. Never returns.
[[noreturn]] void run_hand_over_listener(platform::TcpListener listener, const std::string& token,
                                         EventLoopProxy& proxy, const ListenerTimeouts& timeouts,
                                         const ListenerLimits& limits = {});

}  // namespace tavi
