/*
 * Derives the address of a manifest's signature and decides whether that signature vouches for the
 * manifest. The key and the signature file are first decoded from base64 to a fixed size, and only
 * then does the platform's P-256 check see them together with the manifest. Any outcome but a
 * match is a failure with its own text, and no state is kept between calls.
 */
#include "updater/manifest_signature.h"

#include <algorithm>
#include <optional>

#include "common/base64.h"
#include "common/text.h"
#include "platform/signature.h"

namespace tavi {

namespace {

constexpr std::string_view SIGNATURE_SUFFIX = ".sig";
constexpr char MALFORMED[] = "the manifest's signature is malformed";
constexpr char NO_MATCH[] = "the manifest's signature does not match the release key";
constexpr char CANNOT_CHECK[] = "the manifest's signature cannot be checked: ";

// Gives nothing for bad base64 and for any length other than N, so the copy below neither overruns
// the array nor leaves part of it unset.
template <size_t N>
std::optional<std::array<uint8_t, N>> decoded_exactly(std::string_view base64) {
    const auto bytes = text::base64_decode(base64);
    if (!bytes || bytes->size() != N) return std::nullopt;
    std::array<uint8_t, N> out;
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

// The file is one line of base64; the line end (LF or CRLF) and surrounding blanks are not part
// of it.
std::string_view signature_line(std::string_view file) {
    while (!file.empty() && text::is_ascii_space(file.front())) file.remove_prefix(1);
    while (!file.empty() && text::is_ascii_space(file.back())) file.remove_suffix(1);
    return file;
}

}  // namespace

std::string signature_url(std::string_view manifest_url) {
    const size_t query = manifest_url.find('?');
    if (query == std::string_view::npos) return std::string(manifest_url) + std::string(SIGNATURE_SUFFIX);
    return std::string(manifest_url.substr(0, query)) + std::string(SIGNATURE_SUFFIX) +
           std::string(manifest_url.substr(query));
}

std::string signature_fetch_error(std::string_view why) {
    return "the manifest's signature could not be fetched: " + std::string(why);
}

Status check_manifest_signature(std::string_view release_public_key, std::string_view manifest,
                                std::string_view signature_file) {
    const auto key = decoded_exactly<65>(release_public_key);
    if (!key) return failure(std::string(CANNOT_CHECK) + "the built-in release key is malformed");
    // The signature is r and s as two 32-byte numbers; those 64 bytes take 88 base64 characters,
    // and signature_line drops the line end after them.
    const auto signature = decoded_exactly<64>(signature_line(signature_file));
    if (!signature) return failure(MALFORMED);
    // The result has two layers: an error means the check could not be carried out, while false
    // means it ran and the signature does not fit. `manifest` has to be the body as fetched,
    // before any text conversion, since one changed byte breaks the match.
    const Result<bool> valid = platform::verify_p256_sha256(*key, manifest, *signature);
    if (!valid) return failure(std::string(CANNOT_CHECK) + valid.error());
    if (!*valid) return failure(NO_MATCH);
    return {};
}

}  // namespace tavi
