#pragma once
// SHA-256 (FIPS 180-4). The streaming hash and files: Linux: OpenSSL libcrypto (EVP), loaded on
// first use, so hashing fails with an error when libcrypto cannot be loaded; Windows: BCrypt
// (CNG), failing with an error when the algorithm provider cannot be opened. The one-shot digest
// of a short message is the process's own code on both, and never fails.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavi::platform {

using Sha256Digest = std::array<uint8_t, 32>;

// A streaming hash: feed bytes with update, then take the digest once with finish. When SHA-256
// is unavailable, update ignores the bytes and finish gives the reason.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    [[nodiscard]] Result<Sha256Digest> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// For short messages (it loads no library, and runs at a fraction of the backend's speed).
[[nodiscard]] Result<Sha256Digest> sha256(std::string_view bytes);

// The digest of a file as 64 lower-case hexadecimal characters, streamed through a 65536-byte
// buffer. The file is opened so that others may read, write and delete it meanwhile.
Result<std::string> sha256_file(std::string_view path);

}  // namespace tavi::platform
