#pragma once
// Starts a thread that is never joined. Failing to start one is the client's only fatal error.

#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/console.h"

namespace tavi {

template <class Body>
void spawn_detached_thread(Body&& body) {
    try {
        std::thread(std::forward<Body>(body)).detach();
    } catch (const std::system_error&) {
        platform::write_stderr("failed to spawn thread\n");
        std::abort();
    }
}

}  // namespace tavi
