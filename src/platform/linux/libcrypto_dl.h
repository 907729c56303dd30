#pragma once
// OpenSSL's libcrypto, opened with dlopen the first time a hash is made or a signature checked,
// not at process start: most starts of the client do neither. The declarations of the OpenSSL
// headers give the functions' types only; nothing links libcrypto.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "common/result.h"

namespace tavi::platform::libcrypto {

// The functions the client calls, typed as OpenSSL declares them.
struct Functions {
    decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) digest_init = nullptr;
    decltype(&EVP_DigestUpdate) digest_update = nullptr;
    decltype(&EVP_DigestFinal_ex) digest_final = nullptr;
    decltype(&d2i_PUBKEY) read_public_key = nullptr;
    decltype(&EVP_PKEY_free) key_free = nullptr;
    decltype(&EVP_DigestVerifyInit) verify_init = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
    decltype(&ERR_clear_error) clear_errors = nullptr;
};

// libcrypto's functions, looked up once for the whole process, or why they cannot be (the error
// names the library or the missing function). The first caller loads them; a caller on another
// thread meanwhile waits for that. Any thread.
[[nodiscard]] const Result<Functions>& functions();

}  // namespace tavi::platform::libcrypto
