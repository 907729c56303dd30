/*
 * Pins down how an instance token is derived, what a generated one looks like and how two are
 * compared. Derivation is tested with fixed inputs, so any change to the order or width of the
 * hashed bytes shows up as a different token.
 */
#include "instance/instance_token.h"

#include <gtest/gtest.h>

#include <array>

namespace tavi {
namespace {

TEST(InstanceToken, HashesClockPidAndRandomInLittleEndianOrder) {
    // Sixteen different bytes, so a swapped or lost half changes the hash.
    const unsigned __int128 nanos =
        (static_cast<unsigned __int128>(0x0102030405060708ull) << 64) | 0x090a0b0c0d0e0f10ull;
    std::array<uint8_t, 32> random{};
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>(i);
    // Reference values from an independent SHA-256 over the same bytes.
    EXPECT_EQ(instance_token_from(nanos, 0x11223344, random).value(), "cd85e83eb2b15ed31f6845ebe77d7891");
    // Without random bytes a token is still made, and it differs from the one above.
    EXPECT_EQ(instance_token_from(nanos, 0x11223344, std::nullopt).value(), "e5a53907cc1e1102707d1b8b48da9f26");
}

TEST(InstanceToken, EachRunGetsAFreshLowerCaseHexToken) {
    const std::string first = make_instance_token().value();
    const std::string second = make_instance_token().value();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(first, second);
}

TEST(InstanceToken, OnlyTheSameLengthAndBytesCompareEqual) {
    const struct {
        std::string_view presented;
        bool equal;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef", true},   {"0123456789abcdef0123456789abcdeF", false},
        {"1123456789abcdef0123456789abcdef", false},  {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false}, {"", false},
    };
    // The rows differ in case, first character or length, one character short or over.
    for (const auto& c : cases) {
        EXPECT_EQ(tokens_equal(c.presented, "0123456789abcdef0123456789abcdef"), c.equal) << c.presented;
    }
    EXPECT_TRUE(tokens_equal("", ""));
}

}  // namespace
}  // namespace tavi
