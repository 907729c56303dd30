#pragma once
// ECDSA over the NIST P-256 curve with SHA-256: the check of a release's signature against the
// release key. Linux: OpenSSL libcrypto (EVP), loaded on first use. Windows: BCrypt (CNG).

#include <array>
#include <cstdint>
#include <string_view>

#include "common/result.h"

namespace tavi::platform {

// The public key as the uncompressed curve point: 0x04, then X and Y, 32 big-endian bytes each.
using P256PublicKey = std::array<uint8_t, 65>;
// The signature as r and s, 32 big-endian bytes each.
using P256Signature = std::array<uint8_t, 64>;

// Whether `signature` is a signature of the SHA-256 digest of `message` under `public_key`. The
// error says why no answer can be given: the service is unavailable or the key is no point of
// the curve. Any thread.
[[nodiscard]] Result<bool> verify_p256_sha256(const P256PublicKey& public_key, std::string_view message,
                                              const P256Signature& signature);

}  // namespace tavi::platform
