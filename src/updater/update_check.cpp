#include "updater/update_check.h"

#include "common/text.h"
#include "common/version.h"
#include "platform/release_files.h"
#include "platform/sha256.h"
#include "updater/download.h"
#include "updater/manifest.h"
#include "updater/manifest_signature.h"

namespace tavi {

namespace {

struct FetchedManifest {
    std::string body;
    std::string source;  // the manifest URL that served it, without the "t=" query
    // With a release key built in: the signature from the same site, or why it could not be had.
    std::optional<Result<std::string>> signature;
};

// The manifest's bytes as they came from one site and, with a release key built in, its
// signature from beside it, both in one run of the transfer tool.
Result<FetchedManifest> fetch_from(const UpdaterEnv& env, const std::string& url, uint64_t t) {
    const std::string manifest = manifest_fetch_url(url, t);
    if (env.settings.release_public_key.empty()) {
        const Result<std::string> body = fetch_bytes(env, manifest);
        if (!body) return failure(body.error());
        return FetchedManifest{*body, url, std::nullopt};
    }
    FetchedPair fetched = fetch_bytes_pair(env, manifest, manifest_fetch_url(signature_url(url), t));
    if (!fetched.first) return failure(fetched.first.error());
    return FetchedManifest{std::move(*fetched.first), url, std::move(fetched.second)};
}

// The manifest from `url`, else from the other built-in site.
Result<FetchedManifest> fetch_manifest(const UpdaterEnv& env, const std::string& url, uint64_t t) {
    Result<FetchedManifest> primary = fetch_from(env, url, t);
    if (primary) return primary;
    const auto mirror = mirror_manifest_url(env.settings, url);
    if (!mirror) return failure(primary.error());
    Result<FetchedManifest> fallback = fetch_from(env, *mirror, t);
    if (fallback) return fallback;
    return failure(primary.error() + "; mirror: " + fallback.error());
}

// With a release key built in, the manifest counts only with a valid signature from the site
// that served it: a signature from the other site is never asked for.
Status check_signature(const UpdaterEnv& env, const FetchedManifest& fetched) {
    if (!fetched.signature) return {};
    const Result<std::string>& signature = *fetched.signature;
    if (!signature) return failure(signature_fetch_error(signature.error()));
    return check_manifest_signature(env.settings.release_public_key, fetched.body, *signature);
}

// Whether the published binary differs from the running one. Without a readable running
// executable the digest cannot veto an update.
bool binary_differs(const UpdaterEnv& env, const ManifestEntry& binary) {
    const Result<std::string> executable = env.executable_path();
    if (!executable) return true;
    const Result<std::string> digest = platform::sha256_file(*executable);
    return !digest || !text::equals_ignoring_case(*digest, binary.sha256);
}

UpdateInfo failed_update_info(const Settings& settings, std::string_view manifest_url, std::string error) {
    UpdateInfo info;
    info.ok = false;
    info.error = std::move(error);
    info.current_version = std::string(APP_VERSION);
    info.manifest_url = std::string(manifest_url);
    info.base_url = manifest_base_url(settings, manifest_url);
    info.mirror = mirror_name(settings, manifest_url);
    return info;
}

}  // namespace

UpdateInfo check_for_update(const UpdaterEnv& env, const std::optional<std::string>& override_url) {
    const std::string url = effective_manifest_url(env.settings, override_url);
    if (const Status valid = validate_manifest_url(url); !valid)
        return failed_update_info(env.settings, url, valid.error());

    const uint64_t t = env.unix_seconds();
    const Result<FetchedManifest> fetched = fetch_manifest(env, url, t);
    if (!fetched) return failed_update_info(env.settings, url, fetched.error());
    if (const Status signed_by_release_key = check_signature(env, *fetched); !signed_by_release_key) {
        return failed_update_info(env.settings, fetched->source, signed_by_release_key.error());
    }

    const Manifest manifest = parse_manifest(text::utf8_lossy(fetched->body));
    if (manifest.entries.empty()) {
        return failed_update_info(env.settings, fetched->source, "manifest.txt is empty or invalid");
    }

    UpdateInfo info;
    info.ok = true;
    info.current_version = std::string(APP_VERSION);
    info.remote_version = manifest.version.value_or("");
    info.manifest_url = fetched->source;
    info.base_url = manifest_base_url(env.settings, fetched->source);
    info.mirror = mirror_name(env.settings, fetched->source);
    info.binary = find_entry(manifest.entries, platform::binary_entry_name());
    if (const auto loader = platform::loader_entry_name()) info.loaders = entries_named(manifest.entries, *loader);
    info.update_available = info.binary && is_newer_version(manifest.version) && binary_differs(env, *info.binary);
    return info;
}

UpdateInfo check_for_update(const Settings& settings, const std::optional<std::string>& override_url) {
    return check_for_update(system_updater_env(settings), override_url);
}

}  // namespace tavi
