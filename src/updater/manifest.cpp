#include "updater/manifest.h"

#include <array>
#include <cctype>

#include "common/text.h"
#include "common/url_authority.h"
#include "common/version.h"

namespace tavi {

namespace {

// Only the first lines of a manifest may name its version.
constexpr size_t VERSION_COMMENT_LINES = 24;

// Some editors start a UTF-8 file with this mark; it is no part of the first line.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

constexpr std::array<std::string_view, 3> VERSION_KEYS = {"version:", "app_version:", "launcher_version:"};

// The separator between digest and name: ASCII white space without the vertical tab.
bool is_field_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Lines end with LF; a final LF does not start another line. A CR before the LF goes with the
// line end, and the trimming that follows removes it anyway.
std::vector<std::string_view> manifest_lines(std::string_view body) {
    std::vector<std::string_view> lines = text::split(body, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::optional<std::string> version_in_comment(std::string_view line) {
    if (!line.starts_with('#')) return std::nullopt;
    const std::string_view comment = text::trim(line.substr(1));
    const std::string lowered = text::ascii_lower(comment);
    for (std::string_view key : VERSION_KEYS) {
        if (lowered.starts_with(key)) {
            const std::string_view value = text::trim_leading(text::trim(comment.substr(comment.find(':') + 1)), 'v');
            if (value.empty()) return std::nullopt;
            return std::string(value);
        }
    }
    return std::nullopt;
}

bool is_valid_digest(std::string_view digest) {
    if (digest.size() != 64) return false;
    for (char c : digest) {
        if (!is_hex_digit(c)) return false;
    }
    return true;
}

// A relative path of ordinary names: no root, drive, empty, "." or ".." part.
bool is_valid_name(std::string_view name) {
    const std::string_view trimmed = text::trim(name);
    if (trimmed.empty() || trimmed.front() == '/' || trimmed.front() == '\\') return false;
    if (trimmed.find(':') != std::string_view::npos || trimmed.find('\0') != std::string_view::npos) return false;
    for (std::string_view part : text::split(trimmed, '/')) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

std::optional<ManifestEntry> entry_from_line(std::string_view line) {
    size_t split_at = 0;
    while (split_at < line.size() && !is_field_separator(line[split_at])) ++split_at;
    if (split_at == line.size()) return std::nullopt;
    const std::string digest = text::ascii_lower(line.substr(0, split_at));
    const std::string name =
        text::replace_all(text::trim_leading(text::trim(line.substr(split_at + 1)), '*'), "\\", "/");
    if (!is_valid_digest(digest) || !is_valid_name(name)) return std::nullopt;
    return ManifestEntry{digest, name};
}

std::string_view before_query(std::string_view url) { return text::trim(url.substr(0, url.find('?'))); }

// The host of an address in lower case; empty when it has no authority to take one from.
std::string host_of(std::string_view url) {
    const auto authority = url_authority(url);
    return authority ? text::ascii_lower(authority->host) : std::string();
}

// Plain HTTP is allowed only towards this machine, named as the loopback address or name, with
// an explicit port. The authority is parsed, since a prefix test lets
// "http://localhost:@other.example/" through: its host is other.example.
bool is_loopback_http(std::string_view lowered) {
    if (!lowered.starts_with("http://")) return false;
    // Clients differ on whether a backslash ends the authority; refuse the question.
    const std::string_view rest = lowered.substr(7);
    if (rest.substr(0, rest.find_first_of("/?#")).find('\\') != std::string_view::npos) return false;
    const auto authority = url_authority(lowered);
    if (!authority || authority->user_info || !authority->port) return false;
    if (authority->host != "127.0.0.1" && authority->host != "localhost") return false;
    const auto port = text::parse_u32(*authority->port);
    return port && *port >= 1 && *port <= 65535 && std::isdigit(static_cast<unsigned char>(authority->port->front()));
}

// A substring test that an unset (empty) name never passes.
bool mentions(std::string_view lowered_url, std::string_view name) {
    return !name.empty() && lowered_url.find(text::ascii_lower(name)) != std::string_view::npos;
}

}  // namespace

Manifest parse_manifest(std::string_view body) {
    if (body.starts_with(BYTE_ORDER_MARK)) body.remove_prefix(BYTE_ORDER_MARK.size());
    Manifest manifest;
    const std::vector<std::string_view> lines = manifest_lines(body);
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = text::trim(lines[index]);
        if (line.empty()) continue;
        if (line.starts_with('#')) {
            if (!manifest.version && index < VERSION_COMMENT_LINES) manifest.version = version_in_comment(line);
            continue;
        }
        if (auto entry = entry_from_line(line)) manifest.entries.push_back(std::move(*entry));
    }
    return manifest;
}

std::optional<Version> parse_version(std::string_view text) {
    std::string_view core = text::trim_leading(text::trim(text), 'v');
    core = core.substr(0, core.find('-'));
    const std::vector<std::string_view> parts = text::split(core, '.');
    const auto part = [&](size_t index) { return index < parts.size() ? parts[index] : std::string_view("0"); };
    const auto major = text::parse_u32(part(0));
    const auto minor = text::parse_u32(part(1));
    const auto patch = text::parse_u32(part(2));
    if (!major || !minor || !patch) return std::nullopt;
    return Version{*major, *minor, *patch};
}

bool is_newer_version(const std::optional<std::string>& version) {
    if (!version) return false;
    const auto remote = parse_version(*version);
    const auto running = parse_version(APP_VERSION);
    return remote && running && *remote > *running;
}

std::optional<ManifestEntry> find_entry(const std::vector<ManifestEntry>& entries, std::string_view name) {
    for (const ManifestEntry& entry : entries) {
        if (text::equals_ignoring_case(entry.name, name)) return entry;
    }
    return std::nullopt;
}

std::vector<ManifestEntry> entries_named(const std::vector<ManifestEntry>& entries, std::string_view name) {
    std::vector<ManifestEntry> named;
    for (const ManifestEntry& entry : entries) {
        if (text::equals_ignoring_case(entry.name, name)) named.push_back(entry);
    }
    return named;
}

namespace {

// PRIMARY_MANIFEST_URL: DEFAULT_SERVER_URL followed by "/dl/manifest.txt".
std::string primary_manifest_url(const Settings& settings) { return settings.default_server_url + "/dl/manifest.txt"; }

// MIRROR_MANIFEST_URL: "https://", MIRROR_HOST, "/tavi/manifest.txt".
std::string mirror_site_manifest_url(const Settings& settings) {
    return "https://" + settings.mirror_host + "/tavi/manifest.txt";
}

}  // namespace

std::string effective_manifest_url(const Settings& settings, const std::optional<std::string>& override_url) {
    if (override_url) {
        const std::string_view trimmed = text::trim(*override_url);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return primary_manifest_url(settings);
}

bool is_loopback_http_url(std::string_view url) { return is_loopback_http(text::ascii_lower(url)); }

Status validate_manifest_url(std::string_view url) {
    const std::string lowered = text::ascii_lower(url);
    if (lowered.starts_with("https://") || is_loopback_http(lowered)) return {};
    return failure("manifest URL must use https://");
}

std::string manifest_fetch_url(std::string_view url, uint64_t unix_seconds) {
    const char* separator = url.find('?') == std::string_view::npos ? "?t=" : "&t=";
    return std::string(url) + separator + std::to_string(unix_seconds);
}

std::string manifest_base_url(const Settings& settings, std::string_view url) {
    const std::string_view path = before_query(url);
    const size_t last_slash = path.rfind('/');
    if (last_slash == std::string_view::npos) return settings.default_server_url + "/dl/";
    return std::string(path.substr(0, last_slash + 1));
}

std::optional<std::string> mirror_manifest_url(const Settings& settings, std::string_view url) {
    const std::string_view path = before_query(url);
    const std::string primary = primary_manifest_url(settings);
    const std::string mirror = mirror_site_manifest_url(settings);
    if (text::equals_ignoring_case(path, mirror)) return primary;
    if (text::equals_ignoring_case(path, primary)) return mirror;
    return std::nullopt;
}

std::string mirror_name(const Settings& settings, std::string_view url) {
    const std::string lowered = text::ascii_lower(url);
    if (mentions(lowered, host_of(settings.default_server_url)) || mentions(lowered, settings.primary_address)) {
        return "moscow";
    }
    if (mentions(lowered, settings.mirror_host)) return "london";
    return "custom";
}

}  // namespace tavi
