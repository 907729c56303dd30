#pragma once
// The release key's word on a manifest. With a release key built in, manifest.txt.sig beside the
// manifest holds the base64 of an ECDSA P-256 signature (r and s) of the manifest's exact bytes,
// made by tools/make-release --signing-key; a manifest counts only when it verifies.

#include <string>
#include <string_view>

#include "common/result.h"

namespace tavi {

// The address of the signature of the manifest at `manifest_url`: ".sig" appended to its path,
// before any query ("https://h/dl/manifest.txt?x=1" gives "https://h/dl/manifest.txt.sig?x=1").
std::string signature_url(std::string_view manifest_url);

// Whether `signature_file`, the fetched manifest.txt.sig, is a valid signature of `manifest`
// under `release_public_key` (base64 of the 65-byte P-256 point). The errors begin with "the
// manifest's signature".
[[nodiscard]] Status check_manifest_signature(std::string_view release_public_key, std::string_view manifest,
                                              std::string_view signature_file);

// The error of a signature that could not be fetched (`why`: the fetch's error).
std::string signature_fetch_error(std::string_view why);

}  // namespace tavi
