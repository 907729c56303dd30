// ECDSA P-256 signatures checked through BCrypt (CNG). The digest is the backend's SHA-256; BCrypt
// takes the key as an ECCPUBLICBLOB (its header, X, Y) and the signature as r and s.

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sha256.h"
#include "platform/signature.h"

namespace tavi::platform {

namespace {

// From ntstatus.h, which does not mix with windows.h.
constexpr NTSTATUS STATUS_INVALID_SIGNATURE_VALUE = static_cast<NTSTATUS>(0xC000A000);
constexpr ULONG P256_COORDINATE_SIZE = 32;

bool succeeded(NTSTATUS status) { return status >= 0; }

std::string status_text(const char* what, NTSTATUS status) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return std::string(what) + " (BCrypt status " + code + ")";
}

// The algorithm provider, opened once for the whole process and shared by every check (BCrypt
// allows that from any thread).
struct Provider {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    NTSTATUS status = 0;
    Provider() { status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0); }
};

const Provider& provider() {
    static const Provider shared;
    return shared;
}

struct KeyHandle {
    BCRYPT_KEY_HANDLE key = nullptr;
    ~KeyHandle() {
        if (key != nullptr) BCryptDestroyKey(key);
    }
};

}  // namespace

Result<bool> verify_p256_sha256(const P256PublicKey& public_key, std::string_view message,
                                const P256Signature& signature) {
    const Provider& shared = provider();
    if (!succeeded(shared.status)) return failure(status_text("signature checks are unavailable", shared.status));
    if (public_key[0] != 0x04) return failure("the public key is no P-256 point");

    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 2 * P256_COORDINATE_SIZE);
    const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, P256_COORDINATE_SIZE};
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, public_key.data() + 1, 2 * P256_COORDINATE_SIZE);
    KeyHandle key;
    if (!succeeded(BCryptImportKeyPair(shared.algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key.key, blob.data(),
                                       static_cast<ULONG>(blob.size()), 0))) {
        key.key = nullptr;
        return failure("the public key is no P-256 point");
    }

    const Result<Sha256Digest> digest = sha256(message);
    if (!digest) return failure(digest.error());
    std::array<UCHAR, 32> hash;
    std::memcpy(hash.data(), digest->data(), hash.size());
    std::array<UCHAR, 64> rs;
    std::memcpy(rs.data(), signature.data(), rs.size());
    const NTSTATUS verified = BCryptVerifySignature(key.key, nullptr, hash.data(), static_cast<ULONG>(hash.size()),
                                                    rs.data(), static_cast<ULONG>(rs.size()), 0);
    if (succeeded(verified)) return true;
    if (verified == STATUS_INVALID_SIGNATURE_VALUE) return false;
    return failure(status_text("the signature check failed", verified));
}

}  // namespace tavi::platform
