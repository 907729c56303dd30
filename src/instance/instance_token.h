#pragma once
// This run's instance token: 32 lower-case hexadecimal characters that prove a second launch can
// read the data folder and mark instance.txt as this run's.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavi {

// SHA-256 over the precise clock (nanoseconds since 1970, 16 bytes little-endian), the process id
// (4 bytes little-endian) and 32 bytes of the system's random generator (left out when it
// fails); the hexadecimal form of the digest's first 16 bytes. Fails when SHA-256 is unavailable.
Result<std::string> make_instance_token();

// The token for given inputs; `random` is absent when the generator failed.
Result<std::string> instance_token_from(unsigned __int128 unix_nanos, uint32_t process_id,
                                        std::optional<std::span<const uint8_t>> random);

// Equal length and equal bytes, examining every byte whatever the outcome, so the time taken does
// not tell how much of a guessed token was right.
bool tokens_equal(std::string_view presented, std::string_view expected);

}  // namespace tavi
