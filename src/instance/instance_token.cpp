#include "instance/instance_token.h"

#include <array>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/sha256.h"

namespace tavi {
namespace {

constexpr size_t RANDOM_BYTES = 32;
constexpr size_t TOKEN_BYTES = 16;

template <class Unsigned>
void append_little_endian(std::string& out, Unsigned value) {
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        out.push_back(static_cast<char>(static_cast<uint8_t>(value >> (8 * i))));
    }
}

}  // namespace

Result<std::string> instance_token_from(unsigned __int128 unix_nanos, uint32_t process_id,
                                        std::optional<std::span<const uint8_t>> random) {
    std::string input;
    append_little_endian(input, unix_nanos);
    append_little_endian(input, process_id);
    if (random) input.append(reinterpret_cast<const char*>(random->data()), random->size());
    const Result<platform::Sha256Digest> digest = platform::sha256(input);
    if (!digest) return failure(digest.error());
    return text::hex_lower(std::span(*digest).first(TOKEN_BYTES));
}

Result<std::string> make_instance_token() {
    std::array<uint8_t, RANDOM_BYTES> random{};
    const bool have_random = platform::fill_random(random.data(), random.size()).has_value();
    return instance_token_from(platform::unix_time_nanos(), platform::process_id(),
                               have_random ? std::optional<std::span<const uint8_t>>(random) : std::nullopt);
}

bool tokens_equal(std::string_view presented, std::string_view expected) {
    // The loop runs over the longer of the two so a short guess takes as long as a full one.
    const size_t length = presented.size() > expected.size() ? presented.size() : expected.size();
    volatile uint8_t difference = presented.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t a = i < presented.size() ? static_cast<uint8_t>(presented[i]) : 0;
        const uint8_t b = i < expected.size() ? static_cast<uint8_t>(expected[i]) : 0;
        difference = difference | static_cast<uint8_t>(a ^ b);
    }
    return difference == 0;
}

}  // namespace tavi
