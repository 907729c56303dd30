#pragma once
// Every network transfer of the updater goes through the transfer tool (curl): a short text
// fetch for the manifest and file downloads with three attempts, SHA-256 verification and
// fallback to the other built-in site. Each call blocks its thread until the tool is done; the
// errors are worded for the log, the page and the console.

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

// Leaves the verified file at `dest` on success, its content flushed to the disk; never leaves an
// unverified one there.
[[nodiscard]] Status download_file(const UpdaterEnv& env, const std::string& url, const std::string& dest,
                                   std::string_view expected_sha256);

// Downloads the entry from `base_url`, then, when that fails and `manifest_url` is a built-in
// site's, from the other built-in site.
[[nodiscard]] Status download_entry(const UpdaterEnv& env, const std::string& base_url, std::string_view manifest_url,
                                    const ManifestEntry& entry, const std::string& dest);

}  // namespace tavi
