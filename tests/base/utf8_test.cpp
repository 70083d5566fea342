/*
 * Exercises trimming, strict decoding, encoding, lossy replacement and character positions on
 * UTF-8 text. Each test stands alone, and malformed input is written as byte escapes so that the
 * exact bytes can be read off.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace base::utf8 {
namespace {

TEST(Utf8Trim, removes_unicode_white_space_at_both_ends_only) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"  Intel(R) Core(TM)  ", "Intel(R) Core(TM)"},
        {"\t\n\v\f\r x \r\n", "x"},
        {"\u00A0\u2003\u3000name\u2028\u205F", "name"},  // no-break, em and ideographic spaces
        {"a  b", "a  b"},
        {"   ", ""},
        {"\u200B x", "\u200B x"},  // zero-width space is not White_Space
        {"\xFF ", "\xFF"},         // invalid bytes stay
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(Utf8Decode, rejects_what_is_not_well_formed_and_leaves_the_position) {
    struct Case {
        std::string in;
        bool valid;
    };
    const Case cases[] = {
        {"a\u00E9\u20AC\U0001F600", true},
        {"\xC0\xAF", false},          // overlong '/'
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE2\x82", false},          // cut short
        {"\x80", false},              // stray continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid(c.in), c.valid) << c.in;
        std::size_t i = 0;
        if (!c.valid) {
            // A failed decode must leave i at 0, so the caller decides how far to skip.
            EXPECT_FALSE(decode(c.in, i));
            EXPECT_EQ(i, 0u);
        }
    }
    std::string out;
    // One code point of each encoded length, from 1 to 4 bytes.
    for (char32_t cp : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) append(out, cp);
    EXPECT_EQ(out, "a\u00E9\u20AC\U0001F600");
}

TEST(Utf8Replacement, bytewise_and_by_sequence_policies_differ_on_a_cut_sequence) {
    // E2 82 opens a three-byte sequence that x cuts short: bytewise gives a replacement for each
    // of the two bytes, by sequence gives one for both.
    EXPECT_EQ(to_lossy("\xE2\x82x"), "\uFFFD\uFFFDx");
    EXPECT_EQ(to_lossy_by_sequence("\xE2\x82x"), "\uFFFDx");
    std::size_t i = 0;
    EXPECT_EQ(decode_or_replacement("\xE2\x82x", i), replacement_character);
    // Only E2 was passed over, which is the bytewise policy.
    EXPECT_EQ(i, 1u);
}

TEST(Utf8Positions, count_and_slice_by_character) {
    const std::string text = "a\u00E9\u20ACb";
    EXPECT_EQ(char_count(text), 4u);
    // The first two characters take 1 and 2 bytes, so character 2 starts at byte 3.
    EXPECT_EQ(byte_offset(text, 2), 3u);
    EXPECT_EQ(byte_offset(text, 9), text.size());
    EXPECT_EQ(char_slice(text, 1, 3), "\u00E9\u20AC");
    EXPECT_EQ(char_slice(text, 3, 1), "");
}

}  // namespace
}  // namespace base::utf8
