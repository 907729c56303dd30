// The platform's real key reader, alone: reads the virtual-key codes given as hexadecimal
// arguments whenever the reader's wait for input returns (every 10 ms for a reader that polls)
// and prints "<code> down" or "<code> up" whenever one changes, after a
// first line "ready". Runs until it is killed.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "kits/key_state.h"
#include "platform/console.h"
#include "platform/entry.h"

namespace tavi {

int run_client(std::vector<std::string> arguments) {
    std::vector<uint8_t> codes;
    for (size_t i = 1; i < arguments.size(); ++i)
        codes.push_back(static_cast<uint8_t>(std::stoul(arguments[i], nullptr, 16)));
    const auto keys = platform::open_key_reader();
    std::vector<bool> down(codes.size(), false);
    platform::write_stdout("ready\n");
    for (;;) {
        for (size_t i = 0; i < codes.size(); ++i) {
            const bool now = keys->is_key_down(codes[i]);
            if (now == down[i]) continue;
            down[i] = now;
            platform::write_stdout(arguments[i + 1] + (now ? " down\n" : " up\n"));
        }
        keys->wait_for_input(std::chrono::milliseconds(10));
    }
}

}  // namespace tavi
