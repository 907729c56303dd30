#pragma once
// The system's cryptographic random generator.

#include <cstddef>
#include <cstdint>

#include "common/result.h"

namespace tavi::platform {

// Fills `size` bytes at `out`; fails with the system's text when the generator failed (the bytes
// are then unspecified).
Status fill_random(uint8_t* out, size_t size);

}  // namespace tavi::platform
