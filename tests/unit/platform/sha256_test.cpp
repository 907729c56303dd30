#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "unit/platform/platform_test_support.h"

namespace tavi {
namespace {

// Published SHA-256 examples (FIPS 180-4 / NIST CSRC example values).
const std::string EMPTY_DIGEST = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string k448BitMessage = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string MILLION_A(1000000, 'a');
const std::string MILLION_A_DIGEST = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

std::string hex(const platform::Sha256Digest& digest) { return text::hex_lower(digest); }

struct Vector {
    const char* name;
    std::string message;
    std::string digest;
};

const std::vector<Vector>& vectors() {
    static const std::vector<Vector> all = {
        {"empty", "", EMPTY_DIGEST},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", k448BitMessage, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"one million a", MILLION_A, MILLION_A_DIGEST},
    };
    return all;
}

TEST(Sha256, MatchesThePublishedVectors) {
    for (const auto& [name, message, digest] : vectors()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(hex(platform::sha256(message).value()), digest);
    }
}

TEST(Sha256, OneShotDigestAgreesWithTheStreamingHashAtEveryPaddingLength) {
    // The one-shot digest is the client's own code, the streaming hash the system's: every length
    // through three blocks, across each place where the padding takes a second block.
    std::string message;
    for (size_t size = 0; size <= 3 * 64 + 1; ++size) {
        SCOPED_TRACE(size);
        platform::Sha256 hash;
        hash.update(message);
        EXPECT_EQ(hex(platform::sha256(message).value()), hex(hash.finish().value()));
        message.push_back(static_cast<char>(0xa5 ^ size));
    }
}

TEST(Sha256, StreamedPiecesGiveTheSameDigestAsOneMessage) {
    // Every split point of a message that spans the block boundary.
    for (size_t split = 0; split <= k448BitMessage.size(); ++split) {
        SCOPED_TRACE(split);
        platform::Sha256 hash;
        hash.update(std::string_view(k448BitMessage).substr(0, split));
        hash.update(std::string_view(k448BitMessage).substr(split));
        EXPECT_EQ(hex(hash.finish().value()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    }
    // Uneven pieces around the 64-byte block size.
    platform::Sha256 hash;
    std::string_view rest = MILLION_A;
    for (size_t piece = 1; !rest.empty(); piece = piece * 3 % 1000 + 1) {
        const size_t size = std::min(piece, rest.size());
        hash.update(rest.substr(0, size));
        rest.remove_prefix(size);
    }
    EXPECT_EQ(hex(hash.finish().value()), MILLION_A_DIGEST);
}

TEST(Sha256File, HashesEmptyAndMultiBufferFilesAndReportsMissingOnes) {
    test::ScratchFolder folder;
    const std::string NOTHING;
    // One million bytes: more than 15 of the 65536-byte reads, the last one partial.
    const struct {
        const char* name;
        const std::string& content;
        const std::string& digest;
    } files[] = {{"empty.bin", NOTHING, EMPTY_DIGEST}, {"million.bin", MILLION_A, MILLION_A_DIGEST}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        ASSERT_TRUE(platform::write_file(folder.file(file.name), file.content).has_value());
        const auto digest = platform::sha256_file(folder.file(file.name));
        ASSERT_TRUE(digest.has_value()) << digest.error();
        EXPECT_EQ(*digest, file.digest);
    }
    const auto missing = platform::sha256_file(folder.file("missing.bin"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find(" (os error "), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace tavi
