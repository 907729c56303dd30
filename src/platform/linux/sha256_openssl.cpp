// SHA-256 through OpenSSL's EVP interface. libcrypto is opened with dlopen the first time a hash
// is made, not at process start: most starts of the client never hash anything.

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "platform/linux/shared_library_dl.h"
#include "platform/linux/unique_fd.h"
#include "platform/sha256.h"

namespace tavi::platform {

namespace {

constexpr size_t FILE_CHUNK = 65536;
constexpr char LIBCRYPTO[] = "libcrypto.so.3";

// The EVP functions a hash needs, looked up in libcrypto once for the whole process. The
// declarations of <openssl/evp.h> give only their types: nothing links libcrypto.
struct Evp {
    decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) digest_init = nullptr;
    decltype(&EVP_DigestUpdate) digest_update = nullptr;
    decltype(&EVP_DigestFinal_ex) digest_final = nullptr;
};

template <class Function>
Status look_up(const SharedLibrary& library, const char* name, Function& function) {
    const Result<void*> address = library.symbol(name);
    if (!address) return failure(address.error());
    function = reinterpret_cast<Function>(*address);
    return {};
}

Result<Evp> load_evp() {
    const Result<SharedLibrary> library = SharedLibrary::open(LIBCRYPTO);
    if (!library) return failure(library.error());
    Evp evp;
    for (const Status& found : {look_up(*library, "EVP_MD_CTX_new", evp.md_ctx_new),
                                look_up(*library, "EVP_MD_CTX_free", evp.md_ctx_free),
                                look_up(*library, "EVP_sha256", evp.sha256),
                                look_up(*library, "EVP_DigestInit_ex", evp.digest_init),
                                look_up(*library, "EVP_DigestUpdate", evp.digest_update),
                                look_up(*library, "EVP_DigestFinal_ex", evp.digest_final)}) {
        if (!found) return failure(found.error());
    }
    return evp;
}

// libcrypto's functions, or why SHA-256 is unavailable. The first caller loads them; a caller on
// another thread meanwhile waits for that.
const Result<Evp>& evp() {
    static const Result<Evp> loaded = [] {
        Result<Evp> evp = load_evp();
        if (!evp) return Result<Evp>(failure("SHA-256 is unavailable: " + evp.error()));
        return evp;
    }();
    return loaded;
}

// EVP fails after a good start only when memory runs out or libcrypto is broken; no digest can be
// given then, and a wrong one must never be.
constexpr char HASH_FAILED[] = "SHA-256 (OpenSSL EVP) failed";

}  // namespace

struct Sha256::State {
    const Evp* evp = nullptr;
    EVP_MD_CTX* context = nullptr;
    Status status;
    ~State() {
        if (context != nullptr) evp->md_ctx_free(context);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    const Result<Evp>& functions = evp();
    if (!functions) {
        state_->status = failure(functions.error());
        return;
    }
    state_->evp = &*functions;
    state_->context = functions->md_ctx_new();
    if (state_->context == nullptr || functions->digest_init(state_->context, functions->sha256(), nullptr) != 1) {
        state_->status = failure(HASH_FAILED);
    }
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    if (!state_->status) return;
    if (state_->evp->digest_update(state_->context, bytes.data(), bytes.size()) != 1) {
        state_->status = failure(HASH_FAILED);
    }
}

Result<Sha256Digest> Sha256::finish() {
    if (!state_->status) return failure(state_->status.error());
    Sha256Digest digest{};
    unsigned int length = 0;
    if (state_->evp->digest_final(state_->context, digest.data(), &length) != 1 || length != digest.size()) {
        return failure(HASH_FAILED);
    }
    return digest;
}

Result<std::string> sha256_file(std::string_view path) {
    if (const Result<Evp>& functions = evp(); !functions) return failure(functions.error());
    const UniqueFd file(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return failure(system_error_text(errno));
    Sha256 hash;
    std::vector<char> buffer(FILE_CHUNK);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        if (got == 0) break;
        hash.update(std::string_view(buffer.data(), static_cast<size_t>(got)));
    }
    const Result<Sha256Digest> digest = hash.finish();
    if (!digest) return failure(digest.error());
    return text::hex_lower(*digest);
}

}  // namespace tavi::platform
