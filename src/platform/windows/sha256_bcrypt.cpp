// SHA-256 through BCrypt (CNG).

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {

namespace {

constexpr DWORD FILE_CHUNK = 65536;

constexpr char SHA256_UNAVAILABLE[] = "SHA-256 (BCrypt) is unavailable";
// BCrypt fails after a good start only when memory runs out or the system is broken; no digest can
// be given then, and a wrong one must never be.
constexpr char SHA256_FAILED[] = "SHA-256 (BCrypt) failed";

bool succeeded(NTSTATUS status) { return status >= 0; }

// The algorithm provider, opened once for the whole process and shared by every hash (BCrypt
// allows that from any thread).
struct Provider {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    DWORD object_size = 0;

    Provider() {
        if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return;
        DWORD written = 0;
        if (!succeeded(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_size),
                                         sizeof object_size, &written, 0))) {
            object_size = 0;
        }
    }
};

const Provider& provider() {
    static const Provider shared;
    return shared;
}

}  // namespace

struct Sha256::State {
    std::vector<UCHAR> object;
    BCRYPT_HASH_HANDLE hash = nullptr;
    Status status;
    ~State() {
        if (hash != nullptr) BCryptDestroyHash(hash);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    const Provider& shared = provider();
    if (shared.algorithm == nullptr || shared.object_size == 0) {
        state_->status = failure(SHA256_UNAVAILABLE);
        return;
    }
    state_->object.resize(shared.object_size);
    if (!succeeded(BCryptCreateHash(shared.algorithm, &state_->hash, state_->object.data(), shared.object_size, nullptr,
                                    0, 0))) {
        state_->hash = nullptr;
        state_->status = failure(SHA256_UNAVAILABLE);
    }
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    // BCryptHashData takes at most 4 GiB - 1 at a time.
    while (state_->status && !bytes.empty()) {
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size(), 1u << 30));
        if (!succeeded(
                BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), chunk, 0))) {
            state_->status = failure(SHA256_FAILED);
        }
        bytes.remove_prefix(chunk);
    }
}

Result<Sha256Digest> Sha256::finish() {
    if (!state_->status) return failure(state_->status.error());
    Sha256Digest digest{};
    if (!succeeded(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
        return failure(SHA256_FAILED);
    }
    return digest;
}

Result<std::string> sha256_file(std::string_view path) {
    // Shared for reading, writing and deleting, so the running executable and files open
    // elsewhere can be hashed.
    const Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return failure(system_error_text(static_cast<int>(GetLastError())));
    Sha256 hash;
    std::vector<char> buffer(FILE_CHUNK);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), FILE_CHUNK, &got, nullptr)) {
            return failure(system_error_text(static_cast<int>(GetLastError())));
        }
        if (got == 0) break;
        hash.update(std::string_view(buffer.data(), got));
    }
    const Result<Sha256Digest> digest = hash.finish();
    if (!digest) return failure(digest.error());
    return text::hex_lower(*digest);
}

}  // namespace tavi::platform
