#include "common/text.h"

#include <gtest/gtest.h>

namespace tavi::text {
namespace {

TEST(UnicodeWhiteSpace, TrimmedAtTheEndsAndFoundAnywhereButNotOtherCharacters) {
    EXPECT_EQ(trim("\u00a0\u2003 a b\u3000\t"), "a b");
    EXPECT_EQ(trim("\u200b x"), "\u200b x");  // ZERO WIDTH SPACE is not White_Space
    EXPECT_EQ(trim(" \u2028"), "");
    EXPECT_TRUE(contains_white_space("http://a\u3000b"));
    EXPECT_TRUE(contains_white_space("a\vb"));
    EXPECT_FALSE(contains_white_space("http://a\u200bb"));
    EXPECT_FALSE(contains_white_space("\xFF\xFE"));
}

TEST(Utf8, ValidityAndLossyDecoding) {
    EXPECT_TRUE(is_valid_utf8("plain é ✓ 😀"));
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // truncated
    EXPECT_EQ(utf8_lossy("a\xFF"
                         "b"),
              "a\uFFFD"
              "b");
    EXPECT_EQ(utf8_lossy("a\xE2\x82"
                         "b"),
              "a\uFFFD"
              "b");  // one replacement per broken sequence
}

TEST(DecimalParsers, AcceptExactShapesOnly) {
    EXPECT_EQ(parse_i32("-2147483648"), INT32_MIN);
    EXPECT_EQ(parse_i32("+2147483647"), INT32_MAX);
    EXPECT_EQ(parse_i32("2147483648"), std::nullopt);
    EXPECT_EQ(parse_i32("-"), std::nullopt);
    EXPECT_EQ(parse_i32("12345678901"), std::nullopt);
    EXPECT_EQ(parse_u32("-1"), std::nullopt);
    EXPECT_EQ(parse_u32("+4294967295"), 4294967295u);
    EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
    EXPECT_EQ(parse_u64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(parse_u64("18446744073709551616"), std::nullopt);
    EXPECT_EQ(parse_u64("1 "), std::nullopt);
    EXPECT_EQ(parse_u64(""), std::nullopt);
}

// One pass: a filled-in value holding a placeholder's name stays as it is; placeholders side by
// side, at either end and repeated are all filled; text that only starts like one is kept.
TEST(FillPlaceholders, FillsEachPlaceholderOnceInOnePass) {
    const Substitution substitutions[] = {{"@A@", "<@B@>"}, {"@B@", "b"}, {"", "never"}};
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"@A@", "<@B@>"}, {"@A@@B@", "<@B@>b"}, {"x@B@y@B@", "xbyb"}, {"@A", "@A"}, {"@C@ @B@", "@C@ b"}, {"", ""},
    };
    for (const auto& [text, filled] : cases) EXPECT_EQ(fill_placeholders(text, substitutions), filled) << text;
}

}  // namespace
}  // namespace tavi::text
