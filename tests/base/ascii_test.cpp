#include "base/ascii.hpp"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(AsciiCase, only_ascii_letters_are_folded_and_lengths_must_agree) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"pt-BR", "PT-br", true},
        {"ABCDEF0123", "abcdef0123", true},
        {"", "", true},
        {"abc", "abcd", false},  // a prefix is not equal
        {"abcd", "abc", false},
        {"@[`{", "`{@[", false},  // the neighbours of the letter ranges are not letters
        {"\xC3\x89", "\xC3\xA9", false},  // no folding beyond ASCII
        {"a-b", "a_b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(iequals_ascii(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ascii_lower('A'), 'a');
    EXPECT_EQ(ascii_lower('Z'), 'z');
    EXPECT_EQ(ascii_lower('@'), '@');
    EXPECT_EQ(ascii_lower('['), '[');
    EXPECT_EQ(ascii_lower('\xC9'), '\xC9');
}

}  // namespace
}  // namespace base
