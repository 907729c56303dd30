// libcrypto's functions, looked up on first use.

#include "platform/linux/libcrypto_dl.h"

#include "platform/linux/shared_library_dl.h"

namespace tavi::platform::libcrypto {

namespace {

constexpr char LIBCRYPTO[] = "libcrypto.so.3";

template <class Function>
Status look_up(const SharedLibrary& library, const char* name, Function& function) {
    const Result<void*> address = library.symbol(name);
    if (!address) return failure(address.error());
    // dlsym gives an untyped address; the cast takes its type from the field passed in, so each
    // name must be paired with its own field.
    function = reinterpret_cast<Function>(*address);
    return {};
}

Result<Functions> load() {
    const Result<SharedLibrary> library = SharedLibrary::open(LIBCRYPTO);
    if (!library) return failure(library.error());
    Functions f;
    // The whole list is built before the loop looks at it, so every lookup runs, and the first
    // failure in list order is the one reported.
    for (const Status& found :
         {look_up(*library, "EVP_MD_CTX_new", f.md_ctx_new), look_up(*library, "EVP_MD_CTX_free", f.md_ctx_free),
          look_up(*library, "EVP_sha256", f.sha256), look_up(*library, "EVP_DigestInit_ex", f.digest_init),
          look_up(*library, "EVP_DigestUpdate", f.digest_update),
          look_up(*library, "EVP_DigestFinal_ex", f.digest_final), look_up(*library, "d2i_PUBKEY", f.read_public_key),
          look_up(*library, "EVP_PKEY_free", f.key_free), look_up(*library, "EVP_DigestVerifyInit", f.verify_init),
          look_up(*library, "EVP_DigestVerify", f.verify), look_up(*library, "ERR_clear_error", f.clear_errors)}) {
        if (!found) return failure(found.error());
    }
    // The pointers outlive the local library object because SharedLibrary never unloads what it
    // opened.
    return f;
}

}  // namespace

const Result<Functions>& functions() {
    // A failed load is kept just like a good one: later calls get the same error and do not try
    // again.
    static const Result<Functions> loaded = load();
    return loaded;
}

}  // namespace tavi::platform::libcrypto
