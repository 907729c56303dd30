/*
 * Compares json_escape with exact expected bytes, for valid text first and then for broken UTF-8.
 */
#include "bridge/json_escape.h"

#include <gtest/gtest.h>

namespace tavi {
namespace {

struct EscapeCase {
    std::string input;
    std::string expected;
};

TEST(JsonEscape, EscapesExactlyQuotesBackslashesAndControlCharacters) {
    const EscapeCase cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"\"\\\t\f\xC3\xA9", "\\\"\\\\\\t\\u000c\xC3\xA9"},
        {"a \"b\"", "a \\\"b\\\""},
        {"line\nbreak\r", "line\\nbreak\\r"},
        {std::string("\0", 1), "\\u0000"},
        {"\x08\x1b\x1f", "\\u0008\\u001b\\u001f"},
        // Left alone: the slash, DEL, U+2028, U+2029 and other non-ASCII text.
        {"</script>\x7f", "</script>\x7f"},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9"},
        {"\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 \xF0\x9F\x8E\xA7",
         "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 \xF0\x9F\x8E\xA7"},
        {"'single'", "'single'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_escape(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(JsonEscape, InvalidUtf8NeverReachesThePageRaw) {
    // The bad byte becomes U+FFFD (EF BF BD), and the quote after it is still escaped. Below, a
    // lead byte cut off by the end of input also gives one U+FFFD.
    EXPECT_EQ(json_escape("a\xFF\"b"), "a\xEF\xBF\xBD\\\"b");
    EXPECT_EQ(json_escape("\xC3"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tavi
