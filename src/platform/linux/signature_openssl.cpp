// ECDSA P-256 signatures checked through OpenSSL's EVP interface. libcrypto is opened with dlopen
// the first time a signature is checked, as for SHA-256: no start pays for loading it.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <vector>

#include "platform/linux/shared_library_dl.h"
#include "platform/signature.h"

namespace tavi::platform {

namespace {

constexpr char LIBCRYPTO[] = "libcrypto.so.3";

// The DER SubjectPublicKeyInfo of a P-256 key up to its point: SEQUENCE { SEQUENCE { id-ecPublicKey,
// prime256v1 }, BIT STRING { 0 unused bits, ... } }. The 65 bytes of the point follow.
constexpr uint8_t P256_KEY_INFO_PREFIX[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                            0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                            0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

// The EVP functions a check needs, looked up in libcrypto once for the whole process. The
// declarations of the OpenSSL headers give only their types: nothing links libcrypto.
struct EvpVerify {
    decltype(&d2i_PUBKEY) read_public_key = nullptr;
    decltype(&EVP_PKEY_free) key_free = nullptr;
    decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestVerifyInit) verify_init = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
    decltype(&ERR_clear_error) clear_errors = nullptr;
};

template <class Function>
Status look_up(const SharedLibrary& library, const char* name, Function& function) {
    const Result<void*> address = library.symbol(name);
    if (!address) return failure(address.error());
    function = reinterpret_cast<Function>(*address);
    return {};
}

Result<EvpVerify> load_evp_verify() {
    const Result<SharedLibrary> library = SharedLibrary::open(LIBCRYPTO);
    if (!library) return failure(library.error());
    EvpVerify evp;
    for (const Status& found : {look_up(*library, "d2i_PUBKEY", evp.read_public_key),
                                look_up(*library, "EVP_PKEY_free", evp.key_free),
                                look_up(*library, "EVP_MD_CTX_new", evp.md_ctx_new),
                                look_up(*library, "EVP_MD_CTX_free", evp.md_ctx_free),
                                look_up(*library, "EVP_sha256", evp.sha256),
                                look_up(*library, "EVP_DigestVerifyInit", evp.verify_init),
                                look_up(*library, "EVP_DigestVerify", evp.verify),
                                look_up(*library, "ERR_clear_error", evp.clear_errors)}) {
        if (!found) return failure(found.error());
    }
    return evp;
}

const Result<EvpVerify>& evp() {
    static const Result<EvpVerify> loaded = [] {
        Result<EvpVerify> evp = load_evp_verify();
        if (!evp) return Result<EvpVerify>(failure("signature checks are unavailable: " + evp.error()));
        return evp;
    }();
    return loaded;
}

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
    const Result<EvpVerify>& functions = evp();
    if (!functions) return failure(functions.error());
    const EvpVerify& f = *functions;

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
