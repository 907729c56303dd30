#pragma once
// The system's cryptographic random generator.

#include <cstddef>
#include <cstdint>

namespace tavi::platform {

// Fills `size` bytes at `out`; false when the generator failed (the bytes are then unspecified).
[[nodiscard]] bool fill_random(uint8_t* out, size_t size);

}  // namespace tavi::platform
