// ECDSA P-256 signatures checked through OpenSSL's EVP interface, from libcrypto loaded on first use
// (libcrypto_dl.h).

#include <vector>

#include "platform/linux/libcrypto_dl.h"
#include "platform/signature.h"

namespace tavi::platform {

namespace {

// The DER SubjectPublicKeyInfo of a P-256 key up to its point: SEQUENCE { SEQUENCE { id-ecPublicKey,
// prime256v1 }, BIT STRING { 0 unused bits, ... } }. The 65 bytes of the point follow.
constexpr uint8_t P256_KEY_INFO_PREFIX[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                            0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                            0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

// One DER INTEGER of a signature half: big-endian, no leading zero bytes beyond one, and a zero
// byte in front when the top bit is set (the value is unsigned).
void append_der_integer(std::vector<uint8_t>& out, const uint8_t* half, size_t size) {
    size_t start = 0;
    while (start + 1 < size && half[start] == 0) ++start;
    const bool pad = (half[start] & 0x80) != 0;
    out.push_back(0x02);
    out.push_back(static_cast<uint8_t>(size - start + (pad ? 1 : 0)));
    if (pad) out.push_back(0);
    out.insert(out.end(), half + start, half + size);
}

// The DER form OpenSSL takes: SEQUENCE { INTEGER r, INTEGER s }; never longer than 72 bytes, so
// every length fits one byte.
std::vector<uint8_t> der_signature(const P256Signature& signature) {
    std::vector<uint8_t> halves;
    append_der_integer(halves, signature.data(), 32);
    append_der_integer(halves, signature.data() + 32, 32);
    std::vector<uint8_t> der{0x30, static_cast<uint8_t>(halves.size())};
    der.insert(der.end(), halves.begin(), halves.end());
    return der;
}

constexpr char CHECK_FAILED[] = "the signature check (OpenSSL EVP) failed";

}  // namespace

Result<bool> verify_p256_sha256(const P256PublicKey& public_key, std::string_view message,
                                const P256Signature& signature) {
    const Result<libcrypto::Functions>& functions = libcrypto::functions();
    if (!functions) return failure("signature checks are unavailable: " + functions.error());
    const libcrypto::Functions& f = *functions;

    std::vector<uint8_t> key_info(std::begin(P256_KEY_INFO_PREFIX), std::end(P256_KEY_INFO_PREFIX));
    key_info.insert(key_info.end(), public_key.begin(), public_key.end());
    const unsigned char* cursor = key_info.data();
    EVP_PKEY* key = f.read_public_key(nullptr, &cursor, static_cast<long>(key_info.size()));
    if (key == nullptr) {
        f.clear_errors();
        return failure("the public key is no P-256 point");
    }
    EVP_MD_CTX* context = f.md_ctx_new();
    Result<bool> answer = failure(CHECK_FAILED);
    if (context != nullptr && f.verify_init(context, nullptr, f.sha256(), nullptr, key) == 1) {
        const std::vector<uint8_t> der = der_signature(signature);
        // 1: valid; 0 or less: not a signature of this message under this key (a zero r or s
        // reads as a malformed signature, which is no signature either).
        answer = f.verify(context, der.data(), der.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
    }
    if (context != nullptr) f.md_ctx_free(context);
    f.key_free(key);
    f.clear_errors();
    return answer;
}

}  // namespace tavi::platform
