/*
 * Checks the decoder against known encodings and against malformed text, which must be refused
 * whole rather than decoded in part. Both tests go through one helper that turns the bytes into a
 * string.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavi {
namespace {

using namespace std::string_literals;

std::optional<std::string> decoded(std::string_view text) {
    const auto bytes = text::base64_decode(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

TEST(Base64, DecodesTheRfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
        {"/+8A", "\xff\xef\x00"s},
    };
    for (const auto& [text, bytes] : vectors) EXPECT_EQ(decoded(text), bytes) << text;
}

TEST(Base64, RefusesWhatNoEncoderWrites) {
    // Unused low bits must be zero: in "Zh==" the h is 33, 100001, and leaves 0001 over.
    for (const char* text : {"Zg", "Zg=", "Zm9vY", "Zg==Zg==", "Z===", "====", "Zm9v\n", " Zm9v", "Zm 9", "Zm9-",
                             "Zm9_", "Zh==", "Zm9=", "Zg=a"}) {
        EXPECT_EQ(decoded(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace tavi
