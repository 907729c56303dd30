// The one-shot digest, the same on every system over the backend's streaming hash.

#include "platform/sha256.h"

namespace tavi::platform {

Result<Sha256Digest> sha256(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

}  // namespace tavi::platform
