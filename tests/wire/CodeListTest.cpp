#include "wire/CodeList.h"

#include <gtest/gtest.h>

namespace vor::wire {
namespace {

// A list of codes survives formatting and parsing unchanged, whatever characters the codes hold.
TEST(CodeList, RoundTripKeepsEveryCode) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"A01"},
        {"A01", "B02", "C03"},
        {"it's", "''", "'"},
        {"x, y", ",", " , "},
        {" lead", "trail ", "  ", ""},
        {"T"},
        {"ação", "çé"},
    };
    for (const auto& codes : cases) {
        const std::string text = formatCodeList(codes);
        const auto parsed = parseCodeList(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, codes) << text;
    }
}

// Blanks around the commas and around the whole list are no part of any code.
TEST(CodeList, BlanksOutsideQuotesAreIgnored) {
    EXPECT_EQ(parseCodeList("  'a' ,  'b'  "), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(parseCodeList(""), std::vector<std::string>{});
    EXPECT_EQ(parseCodeList("   "), std::vector<std::string>{});
}

// A text that is no list of quoted codes is refused, never read as part of a list.
TEST(CodeList, MalformedTextIsRefused) {
    for (const char* text : {"T", "A01", "'a", "'a',", ",'a'", "'a''", "'a' 'b'", "'a',,'b'", "'a';'b'",
                             "'a' x", "a'b'"}) {
        EXPECT_FALSE(parseCodeList(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace vor::wire
