// The client's real single-instance service, alone: it publishes instance.txt in the data
// folder, prints "ready" and then one line for every ShowWindow a hand-over posts:
// "ShowWindow <link>" or "ShowWindow (none)". A line "heap" on stdin prints "heap <bytes>": the
// bytes the program's allocations hold at that moment, as its allocator counts them (the
// sanitizer's allocator in a sanitizer build, whose quarantine is not counted). Runs until it is
// killed.

#include <chrono>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instance/single_instance.h"
#include "kits/app_event.h"
#include "platform/console.h"
#include "platform/entry.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavi {
namespace {

// The bytes held by live allocations, or nothing where the allocator does not say.
std::optional<size_t> allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return std::nullopt;
#endif
}

class PrintingProxy final : public EventLoopProxy {
public:
    void post_app_event(AppEvent event) override {
        if (const auto* show = std::get_if<ShowWindow>(&event)) {
            platform::write_stdout("ShowWindow " + show->link.value_or("(none)") + "\n");
        } else {
            platform::write_stdout("other event " + std::to_string(event.index()) + "\n");
        }
    }
};

}  // namespace

int run_client(std::vector<std::string>) {
    if (!start_single_instance_service(std::make_shared<PrintingProxy>())) {
        platform::write_stdout("service did not start\n");
        return 1;
    }
    platform::write_stdout("ready\n");
    for (std::string line; std::getline(std::cin, line);) {
        if (line != "heap") continue;
        const std::optional<size_t> bytes = allocated_bytes();
        platform::write_stdout("heap " + (bytes ? std::to_string(*bytes) : std::string("unknown")) + "\n");
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace tavi
