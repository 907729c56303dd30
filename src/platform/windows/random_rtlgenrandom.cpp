/*
 * Fills a buffer from the system's random generator, stopping at the first failure.
 */
#include <windows.h>

#include <ntsecapi.h>

#include <algorithm>

#include "platform/random.h"

namespace tavi::platform {

Status fill_random(uint8_t* out, size_t size) {
    while (size > 0) {
        // ULONG holds 32 bits, so larger sizes go in 1 GiB pieces.
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(size, 1u << 30));
        if (!RtlGenRandom(out, chunk)) return failure("the system random generator failed");
        out += chunk;
        size -= chunk;
    }
    return {};
}

}  // namespace tavi::platform
