#pragma once
// The release manifest (manifest.txt): its text format, the version rule and the rules for the
// manifest's URLs. Pure functions of their arguments, callable from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/result.h"
#include "common/settings.h"
#include "updater/manifest_entry.h"

namespace tavi {

struct Manifest {
    std::vector<ManifestEntry> entries;  // every valid file line, in order, duplicates kept
    std::optional<std::string> version;  // from a version comment near the top
};

// Never fails: lines that break a rule are skipped.
Manifest parse_manifest(std::string_view body);

using Version = std::tuple<uint32_t, uint32_t, uint32_t>;  // major, minor, patch

std::optional<Version> parse_version(std::string_view text);

// True only for a version text that parses to a triple above APP_VERSION.
bool is_newer_version(const std::optional<std::string>& version);

// The first entry whose name equals `name` ignoring ASCII case.
std::optional<ManifestEntry> find_entry(const std::vector<ManifestEntry>& entries, std::string_view name);
// Every entry whose name equals `name` ignoring ASCII case, in manifest order.
std::vector<ManifestEntry> entries_named(const std::vector<ManifestEntry>& entries, std::string_view name);

// The trimmed override when it is not empty, else PRIMARY_MANIFEST_URL.
std::string effective_manifest_url(const Settings& settings, const std::optional<std::string>& override_url);

// https anywhere; plain http only towards 127.0.0.1 or localhost with an explicit port.
[[nodiscard]] Status validate_manifest_url(std::string_view url);

// Whether the URL is plain http towards 127.0.0.1 or localhost with an explicit port.
bool is_loopback_http_url(std::string_view url);

// The URL with "?t=" or, when it already has a query, "&t=" and the seconds value.
std::string manifest_fetch_url(std::string_view url, uint64_t unix_seconds);

// Everything up to and including the last "/" before the query; DEFAULT_SERVER_URL + "/dl/"
// when there is no "/".
std::string manifest_base_url(const Settings& settings, std::string_view url);

// Each built-in site's manifest URL is the other's fallback; any other URL has none.
std::optional<std::string> mirror_manifest_url(const Settings& settings, std::string_view url);

// "moscow" for the primary site (its host or address), "london" for the mirror host, else
// "custom".
std::string mirror_name(const Settings& settings, std::string_view url);

}  // namespace tavi
