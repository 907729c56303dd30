// SHA-256 through OpenSSL's EVP interface.

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "platform/linux/unique_fd.h"
#include "platform/sha256.h"

namespace tavi::platform {

namespace {

constexpr size_t kFileChunk = 65536;

// EVP fails only when memory runs out or libcrypto is broken; no digest could be given then,
// and a wrong one must never be.
[[noreturn]] void hash_unavailable() {
    std::fputs("SHA-256 (OpenSSL EVP) is unavailable\n", stderr);
    std::abort();
}

}  // namespace

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        hash_unavailable();
    }
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) hash_unavailable();
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size()) {
        hash_unavailable();
    }
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

Result<std::string> sha256_file(std::string_view path) {
    const UniqueFd file(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return failure(system_error_text(errno));
    Sha256 hash;
    std::vector<char> buffer(kFileChunk);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        if (got == 0) break;
        hash.update(std::string_view(buffer.data(), static_cast<size_t>(got)));
    }
    const Sha256Digest digest = hash.finish();
    return text::hex_lower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace tavi::platform
