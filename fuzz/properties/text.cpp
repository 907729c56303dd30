// Text helpers: trimming, case, splitting, UTF-8 repair and the decimal parsers.

#include <string>

#include "common/text.h"
#include "properties/properties.h"

namespace tavi::fuzz {

// Runs the helpers one after another on the same input and stops at the first broken property;
// several checks use one helper to judge another.
std::string check_text(std::string_view input) {
    const std::string_view trimmed = text::trim(input);
    // Compares pointers, not contents: trim has to return a view into the input's own buffer,
    // never past either end.
    if (trimmed.data() < input.data() || trimmed.data() + trimmed.size() > input.data() + input.size()) {
        return "trim left its input";
    }
    if (text::trim(trimmed) != trimmed) return "trim is not idempotent";

    const std::string lower = text::ascii_lower(input);
    if (lower.size() != input.size() || text::ascii_lower(lower) != lower)
        return "ascii_lower changed length or is not idempotent";
    // The first half of the lowered text has to count as a prefix of the input; for five bytes
    // that is the first two.
    if (!text::equals_ignoring_case(input, lower) ||
        !text::starts_with_ignoring_case(input, lower.substr(0, lower.size() / 2))) {
        return "case-blind comparisons disagree with ascii_lower";
    }

    // Joining back works only if split keeps empty pieces: "a,,b" has to give "a", "" and "b".
    std::string joined;
    const auto pieces = text::split(input, ',');
    for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? "," : "") + std::string(pieces[i]);
    if (joined != input) return "split at ',' does not join back";

    const std::string repaired = text::utf8_lossy(input);
    if (!text::is_valid_utf8(repaired)) return "utf8_lossy gave invalid UTF-8";
    if (text::is_valid_utf8(input) && repaired != input) return "utf8_lossy changed valid UTF-8";
    if (text::utf8_lossy(repaired) != repaired) return "utf8_lossy is not idempotent";

    if (const auto value = text::parse_u64(input)) {
        // Compares values, not spelling: leading zeros may vanish, and a refused reread, being
        // nullopt, differs from the value too.
        if (text::parse_u64(std::to_string(*value)) != value) return "parse_u64 does not read its own digits back";
        if (input.empty() || (input.front() != '+' && (input.front() < '0' || input.front() > '9'))) {
            return "parse_u64 accepted a leading character other than '+' or a digit";
        }
    }
    if (const auto value = text::parse_i32(input)) {
        if (text::parse_i32(std::to_string(*value)) != value) return "parse_i32 does not read its own digits back";
    }
    // Checked in one direction only, since parse_u64 may accept numbers too large for 32 bits.
    if (const auto value = text::parse_u32(input); value && text::parse_u64(input) != uint64_t{*value}) {
        return "parse_u32 and parse_u64 disagree";
    }
    return {};
}

}  // namespace tavi::fuzz
