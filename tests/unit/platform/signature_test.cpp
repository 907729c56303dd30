#include "platform/signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavi {
namespace {

// Two P-256 key pairs made with `openssl genpkey`, and signatures made with `openssl dgst -sha256
// -sign` by the first, as r and s. They include an r with its top bit set and an r whose first
// byte is zero, the two cases of the DER form libcrypto takes.
constexpr char KEY[] =
    "0424b377eba11a0b6f7a567f26c66e1c23b135a2b65ceb6799e24bb61a142d640fe450f5c16563feed2a4ffa0f1ffa13a31c4d1fab3f"
    "e402a6a78203172a1bbc3d";
constexpr char OTHER_KEY[] =
    "04e54ba93f973f9c31fcf2b3b2e3d4a79ad076fd2eb47f26e5ee8935b7daf8d562a7db168d4ab38a0ad3e1e50c1047db262cbd26fa96"
    "9a247c4d3fc0dcfdaa8730";

struct Signed {
    const char* name;
    std::string message;
    const char* signature;
};

const std::vector<Signed>& signed_messages() {
    static const std::vector<Signed> all = {
        {"manifest line, r with its top bit set", "release manifest\n",
         "aa3cdd0cd6de7ca7b485204832236d472234f5d688428530fb3d370e7def8cc86daf9b13be2bacc717efc2a94ded4705491f6ade045510"
         "79bdcbdc0d55990771"},
        {"empty message", "",
         "ac9caa4671bca68828c3eeb23bc9d74666359cd0f9ec01192a8d1621a75c44ef3a10c0ba5a604c2d3c3f39da4e7d56ba3487f9dd20ee4e"
         "2551fb3bd704bc7910"},
        {"1000 bytes", std::string(1000, 'x'),
         "fa6153e26d03b2fb3d57094383206420aa88cf7ceb6f534715be03ba8ea236c85ccd803fca2961be0facf8f25034d218434b0025368203"
         "2ff90c1d2e91086571"},
        {"r with a zero first byte", "leading zero",
         "00f387125239a8d82756daddc0778a5ce447be02465a2d72d8990bbeb0f3191e7c6417b0fde805538cb15df2239b89f60d1776bf6899b9"
         "c9c3bd7cc535a1927a"},
    };
    return all;
}

template <size_t N>
std::array<uint8_t, N> bytes(std::string_view hex) {
    EXPECT_EQ(hex.size(), 2 * N);
    std::array<uint8_t, N> out{};
    for (size_t i = 0; i < N && 2 * i + 1 < hex.size(); ++i) {
        out[i] = static_cast<uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    return out;
}

// "valid", "invalid", or the error, for readable comparisons.
std::string outcome(const Result<bool>& checked) {
    if (!checked) return "error: " + checked.error();
    return *checked ? "valid" : "invalid";
}

const platform::P256PublicKey key = bytes<65>(KEY);
const platform::P256PublicKey other_key = bytes<65>(OTHER_KEY);

TEST(P256Signature, AcceptsOpenSslSignaturesOfTheExactMessageUnderItsKeyOnly) {
    for (const auto& [name, message, hex] : signed_messages()) {
        SCOPED_TRACE(name);
        const platform::P256Signature signature = bytes<64>(hex);
        EXPECT_EQ(outcome(platform::verify_p256_sha256(key, message, signature)), "valid");
        EXPECT_EQ(outcome(platform::verify_p256_sha256(other_key, message, signature)), "invalid");
        EXPECT_EQ(outcome(platform::verify_p256_sha256(key, message + " ", signature)), "invalid");
        std::string changed = message.empty() ? std::string("\n") : message;
        changed[0] ^= 1;
        EXPECT_EQ(outcome(platform::verify_p256_sha256(key, changed, signature)), "invalid");
        for (const size_t flipped : {size_t{0}, size_t{31}, size_t{32}, size_t{63}}) {
            platform::P256Signature altered = signature;
            altered[flipped] ^= 0x40;
            EXPECT_EQ(outcome(platform::verify_p256_sha256(key, message, altered)), "invalid") << flipped;
        }
    }
}

// Refused as no signature, or as one that cannot be checked: never accepted.
TEST(P256Signature, DegenerateSignaturesAreNeverAccepted) {
    const std::string message = signed_messages()[0].message;
    const platform::P256Signature valid = bytes<64>(signed_messages()[0].signature);
    platform::P256Signature zero_r = valid, zero_s = valid, all_ones{};
    std::fill(zero_r.begin(), zero_r.begin() + 32, 0);
    std::fill(zero_s.begin() + 32, zero_s.end(), 0);
    all_ones.fill(0xff);  // r and s beyond the group order
    for (const auto& signature : {platform::P256Signature{}, zero_r, zero_s, all_ones}) {
        EXPECT_NE(outcome(platform::verify_p256_sha256(key, message, signature)), "valid");
    }
}

TEST(P256Signature, AKeyThatIsNoPointOfTheCurveAcceptsNothing) {
    const platform::P256Signature signature = bytes<64>(signed_messages()[0].signature);
    platform::P256PublicKey off_curve = key;
    off_curve[64] ^= 1;
    platform::P256PublicKey compressed_marker = key;
    compressed_marker[0] = 0x02;
    for (const auto& bad : {off_curve, compressed_marker, platform::P256PublicKey{}}) {
        const Result<bool> checked = platform::verify_p256_sha256(bad, signed_messages()[0].message, signature);
        EXPECT_NE(outcome(checked), "valid");
        if (!checked) {
            EXPECT_EQ(checked.error(), "the public key is no P-256 point");
        }
    }
}

}  // namespace
}  // namespace tavi
