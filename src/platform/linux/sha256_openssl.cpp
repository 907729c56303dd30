// SHA-256 through OpenSSL's EVP interface, from libcrypto loaded on first use (libcrypto_dl.h).

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "platform/linux/libcrypto_dl.h"
#include "platform/linux/unique_fd.h"
#include "platform/sha256.h"

namespace tavi::platform {

namespace {

constexpr size_t FILE_CHUNK = 65536;
using Evp = libcrypto::Functions;

// libcrypto's functions, or why SHA-256 is unavailable.
Result<const Evp*> evp() {
    const Result<Evp>& functions = libcrypto::functions();
    if (!functions) return failure("SHA-256 is unavailable: " + functions.error());
    return &*functions;
}

// EVP fails after a good start only when memory runs out or libcrypto is broken; no digest can be
// given then, and a wrong one must never be.
constexpr char HASH_FAILED[] = "SHA-256 (OpenSSL EVP) failed";

}  // namespace

// The context is made only after evp is set, so a non-null context can always be freed through
// evp. When libcrypto cannot be loaded both stay null and status holds the reason.
struct Sha256::State {
    const Evp* evp = nullptr;
    EVP_MD_CTX* context = nullptr;
    Status status;
    ~State() {
        if (context != nullptr) evp->md_ctx_free(context);
    }
};

// A constructor cannot return a failure, so it is kept in status: update then does nothing and
// finish reports it.
Sha256::Sha256() : state_(std::make_unique<State>()) {
    const Result<const Evp*> functions = evp();
    if (!functions) {
        state_->status = failure(functions.error());
        return;
    }
    const Evp& f = **functions;
    state_->evp = &f;
    state_->context = f.md_ctx_new();
    // A context that was made but not started stays in the state, and its destructor frees it.
    if (state_->context == nullptr || f.digest_init(state_->context, f.sha256(), nullptr) != 1) {
        state_->status = failure(HASH_FAILED);
    }
}

// Defaulted here, where State is a complete type and can be deleted.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    // After the first failure no more data is hashed, which also keeps a null evp from being used.
    if (!state_->status) return;
    if (state_->evp->digest_update(state_->context, bytes.data(), bytes.size()) != 1) {
        state_->status = failure(HASH_FAILED);
    }
}

// Must be the last call on the object: the final step ends the context, and nothing here starts it
// again.
Result<Sha256Digest> Sha256::finish() {
    if (!state_->status) return failure(state_->status.error());
    Sha256Digest digest{};
    unsigned int length = 0;
    // The length must equal the digest's 32 bytes, or the result is refused.
    if (state_->evp->digest_final(state_->context, digest.data(), &length) != 1 || length != digest.size()) {
        return failure(HASH_FAILED);
    }
    return digest;
}

Result<std::string> sha256_file(std::string_view path) {
    // Asked before the file is opened, so a missing libcrypto is reported as that even when the
    // path is bad too.
    if (const Result<const Evp*> functions = evp(); !functions) return failure(functions.error());
    // The view need not end in a null byte, which open needs, hence the copy.
    const UniqueFd file(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return failure(system_error_text(errno));
    Sha256 hash;
    std::vector<char> buffer(FILE_CHUNK);
    for (;;) {
        // A regular file of 100000 bytes typically arrives as 65536, then 34464, then 0 for the
        // end. An empty file gives 0 at once and yields the digest of no bytes.
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        if (got == 0) break;
        // A failure here does not stop the loop; the hash remembers it and finish returns it.
        hash.update(std::string_view(buffer.data(), static_cast<size_t>(got)));
    }
    const Result<Sha256Digest> digest = hash.finish();
    if (!digest) return failure(digest.error());
    return text::hex_lower(*digest);
}

}  // namespace tavi::platform
