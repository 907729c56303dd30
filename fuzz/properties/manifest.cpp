// The manifest: every entry is a valid digest and a relative name of ordinary parts, the entries
// read back from their own lines, versions read back, and a plain-http manifest URL is accepted
// only towards a loopback host.

#include <string>

#include "common/text.h"
#include "common/url_authority.h"
#include "properties/properties.h"
#include "updater/manifest.h"

namespace tavi::fuzz {
namespace {

// Returns the first broken rule as text, or an empty string. check_manifest hands a non-empty
// result straight to its own caller.
std::string check_entry(const ManifestEntry& entry) {
    if (entry.sha256.size() != 64) return "a digest that is not 64 characters";
    for (const char c : entry.sha256) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "a digest that is not lower-case hexadecimal";
    }
    // Most name rules look at the trimmed name, so a root hidden behind leading white space, as in
    // " /etc", still counts. The backslash search covers the untrimmed name.
    const std::string_view name = text::trim(entry.name);
    if (name.empty() || name.front() == '/' || entry.name.find('\\') != std::string::npos) return "a name with a root";
    if (name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return "a name with ':' or NUL";
    // "a//b" and "a/" both split into a list with an empty part and are refused, just as "a/../b"
    // is for its middle part.
    for (const std::string_view part : text::split(name, '/')) {
        if (part.empty() || part == "." || part == "..") return "a name with an empty, '.' or '..' part";
    }
    return {};
}

std::string check_manifest_url(std::string_view url) {
    // A refused URL breaks nothing: the property limits what may be accepted, not what has to be.
    if (!validate_manifest_url(url)) return {};
    const std::string lowered = text::ascii_lower(url);
    if (lowered.starts_with("https://")) return {};
    const auto authority = url_authority(lowered);
    if (!authority || authority->user_info || !authority->port) return "an accepted http URL without a plain authority";
    if (authority->host != "127.0.0.1" && authority->host != "localhost")
        return "an accepted http URL towards another host";
    return {};
}

}  // namespace

std::string check_manifest(std::string_view input) {
    const Manifest manifest = parse_manifest(input);
    std::string rewritten;
    for (const ManifestEntry& entry : manifest.entries) {
        if (std::string broken = check_entry(entry); !broken.empty()) return broken;
        // Names with outer white space or a leading '*' stay out of the round trip. The loop below
        // has to skip by this same test, or `at` would point at the wrong entry.
        if (text::trim(entry.name) == entry.name && !entry.name.starts_with('*')) {
            rewritten += entry.sha256 + "  " + entry.name + "\n";
        }
    }
    const Manifest reread = parse_manifest(rewritten);
    // Position in the reread list, moved on only for rewritten entries: with "a", "*b", "c", the
    // entry "c" is compared with reread.entries[1].
    size_t at = 0;
    for (const ManifestEntry& entry : manifest.entries) {
        if (text::trim(entry.name) != entry.name || entry.name.starts_with('*')) continue;
        if (at >= reread.entries.size() || reread.entries[at].sha256 != entry.sha256 ||
            reread.entries[at].name != entry.name) {
            return "an entry does not read back from its own line";
        }
        ++at;
    }
    // A version text that parse_version refuses is no failure. An accepted one is compared by its
    // three numbers, not by its original spelling.
    if (manifest.version) {
        if (const auto version = parse_version(*manifest.version)) {
            const auto [major, minor, patch] = *version;
            const std::string written =
                std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
            if (parse_version(written) != version) return "a version does not read back";
        }
    }
    // The input's first line doubles as the URL to test. Without a line break, find gives npos and
    // substr takes the whole input.
    const size_t line_end = input.find('\n');
    return check_manifest_url(input.substr(0, line_end));
}

}  // namespace tavi::fuzz
