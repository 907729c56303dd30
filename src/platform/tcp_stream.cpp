// The line reader of TcpStream, the same on every system; receive() is the backend's.

#include <algorithm>
#include <utility>

#include "platform/tcp.h"

namespace tavi::platform {

Result<std::string> TcpStream::read_line(size_t limit) {
    char chunk[8192];
    for (;;) {
        const size_t feed = buffered_.find('\n');
        if (feed != std::string::npos && feed < limit) {
            std::string line = buffered_.substr(0, feed + 1);
            buffered_.erase(0, feed + 1);
            return line;
        }
        if (buffered_.size() >= limit) return failure("line longer than " + std::to_string(limit) + " bytes");
        // Never more than the limit allows, so a peer cannot make the buffer grow past it.
        const auto got = receive(chunk, std::min(sizeof chunk, limit - buffered_.size()));
        if (!got) return failure(got.error());
        if (*got == 0) return std::exchange(buffered_, std::string());
        buffered_.append(chunk, *got);
    }
}

}  // namespace tavi::platform
