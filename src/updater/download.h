#pragma once
// Every network transfer of the updater goes through the transfer tool (curl): a short text
// fetch for the manifest and file downloads with three attempts, SHA-256 verification and
// fallback to the other built-in site. Each call blocks its thread until the tool is done; the
// errors are worded for the log, the page and the console.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "updater/manifest_entry.h"
#include "updater/updater_env.h"

namespace tavi {

// The response body decoded as UTF-8 (invalid sequences replaced), not trimmed.
Result<std::string> fetch_text(const UpdaterEnv& env, const std::string& url);
// The same fetch, giving the body's bytes as they came (what a signature is made over).
Result<std::string> fetch_bytes(const UpdaterEnv& env, const std::string& url);

// The two bodies' bytes fetched one after the other by one run of the tool, which reuses its
// connection for the second: each with the rules, the size limit and the error wording of
// fetch_bytes alone.
struct FetchedPair {
    Result<std::string> first;
    Result<std::string> second;
};
FetchedPair fetch_bytes_pair(const UpdaterEnv& env, const std::string& first_url, const std::string& second_url);

// Told the size of the file being downloaded every few tens of milliseconds while the tool runs.
using ReceivedBytes = std::function<void(uint64_t)>;

// Leaves the verified file at `dest` on success, its content flushed to the disk; never leaves an
// unverified one there.
[[nodiscard]] Status download_file(const UpdaterEnv& env, const std::string& url, const std::string& dest,
                                   std::string_view expected_sha256, const ReceivedBytes& on_received = {});

// Downloads the entry from `base_url`, then, when that fails and `manifest_url` is a built-in
// site's, from the other built-in site.
[[nodiscard]] Status download_entry(const UpdaterEnv& env, const std::string& base_url, std::string_view manifest_url,
                                    const ManifestEntry& entry, const std::string& dest,
                                    const ReceivedBytes& on_received = {});

}  // namespace tavi
