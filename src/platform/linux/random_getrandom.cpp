/*
 * Fills a buffer with random bytes from the kernel, asking again for the rest when a call gives
 * fewer bytes or a signal interrupts it. After an error the buffer may be partly filled.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/random.h"

namespace tavi::platform {

Status fill_random(uint8_t* out, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        filled += static_cast<size_t>(got);
    }
    return {};
}

}  // namespace tavi::platform
