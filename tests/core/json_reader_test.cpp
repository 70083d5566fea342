/*
 * Pins down which JSON texts the reader accepts or refuses and what the writer produces. Records
 * are read through read_document with a small table of Field entries, each joining a name and a
 * required flag to a lambda that stores the value through a captured reference. Inputs that differ
 * only in their data are rows of parameterised tables, so a new case needs no new test body. One
 * writer test sends its output back through the reader, which ties the two together on escapes and
 * UTF-8.
 */
#include "core/json_reader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace tovik::json {
namespace {

// A one-field record {"s": text} with one skipped key allowed beside it.
ReadStatus read_text_record(std::string_view text, std::string& out) {
    // The lambda writes straight into the caller's string, so out should be looked at only after
    // the returned status has been checked.
    const std::array<Field, 1> fields{{{"s", true, [&](Reader& r) { return r.read_string(out); }}}};
    return read_document(text, "struct Text", fields);
}

struct StringCase {
    // Also becomes the suffix of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores.
    const char* name;
    std::string json;
    std::string decoded;
};
// Cases show by their name in test listings.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class StringValues : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringValues, decode_escapes_and_surrogate_pairs) {
    std::string out;
    auto e = read_text_record(GetParam().json, out);
    ASSERT_TRUE(e) << e.error().message;
    EXPECT_EQ(out, GetParam().decoded);
}

// The surrogate pair is joined before encoding: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is
// F0 9F 98 80 in UTF-8. Encoding each half alone would give two invalid sequences. The raw_utf8
// row has no escape and must come through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, StringValues,
                         ::testing::Values(StringCase{"short_escapes", R"({"s":"a\"b\\c\/d\b\f\n\r\t"})",
                                                      "a\"b\\c/d\b\f\n\r\t"},
                                           StringCase{"unicode_escape", R"({"s":"caf\u00e9"})", "caf\xC3\xA9"},
                                           StringCase{"surrogate_pair", R"({"s":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
                                           StringCase{"raw_utf8", "{\"s\":\"\xE2\x82\xAC\"}", "\xE2\x82\xAC"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::string json;
};
// Cases show by their name in test listings.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class RefusedTexts : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusedTexts, are_read_errors) {
    std::string out;
    // Only the refusal is checked; what a failed read leaves in out is not part of the
    // expectation.
    EXPECT_FALSE(read_text_record(GetParam().json, out).has_value());
}

// The rows with an "n" key aim at a value that is skipped: no field asks for it, yet it must still
// be well-formed JSON. C0 AF is a two-byte spelling of "/", which UTF-8 forbids, and C3 before "("
// lacks its continuation byte. The last row opens 200 arrays, so the nesting limit has to lie
// below that.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTexts,
    ::testing::Values(BadCase{"lone_leading_surrogate", R"({"s":"\ud83d"})"},
                      BadCase{"lone_trailing_surrogate", R"({"s":"\ude00"})"},
                      BadCase{"leading_surrogate_then_letter", R"({"s":"\ud83d\u0041"})"},
                      BadCase{"raw_control_character", "{\"s\":\"a\nb\"}"},
                      BadCase{"invalid_utf8", "{\"s\":\"\xC3(\"}"}, BadCase{"overlong_utf8", "{\"s\":\"\xC0\xAF\"}"},
                      BadCase{"unknown_escape", R"({"s":"\x"})"}, BadCase{"unterminated_string", R"({"s":"abc)"},
                      BadCase{"skipped_number_with_leading_zero", R"({"s":"a","n":01})"},
                      BadCase{"skipped_number_without_fraction_digits", R"({"s":"a","n":1.})"},
                      BadCase{"skipped_bare_word", R"({"s":"a","n":nil})"}, BadCase{"trailing_comma", R"({"s":"a",})"},
                      BadCase{"single_quotes", R"({'s':'a'})"},
                      BadCase{"nesting_beyond_the_limit",
                              R"({"s":"a","n":)" + std::string(200, '[') + std::string(200, ']') + "}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unknown keys stand both before and after "s", so skipping a value must stop exactly at its end
// for the next key to be found.
TEST(JsonReader, skipped_values_of_every_kind_are_passed_over) {
    std::string out;
    auto e = read_text_record(
        R"({"a":[1,-2.5e+3,true,false,null,{"x":"\u00e9"}],"s":"kept","b":{"c":[[]],"d":{}},"e":-0})", out);
    ASSERT_TRUE(e) << e.error().message;
    EXPECT_EQ(out, "kept");
}

struct IntegerCase {
    const char* name;
    std::string json;
    // Whether the whole record is accepted; one number out of range refuses both.
    bool fits;
};
// Cases show by their name in test listings.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name; }

class UnsignedIntegers : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(UnsignedIntegers, must_fit_their_type) {
    std::uint64_t wide = 0;
    std::uint32_t narrow = 0;
    // The cases are JSON arrays, so values are matched to fields by position: the first goes to w,
    // the second to n. Reordering this table would change what each row tests.
    const std::array<Field, 2> fields{{{"w", true, [&](Reader& r) { return r.read_u64(wide); }},
                                       {"n", true, [&](Reader& r) { return r.read_u32(narrow); }}}};
    EXPECT_EQ(read_document(GetParam().json, "struct Sizes", fields).has_value(), GetParam().fits);
}

// The limits are 2^64 - 1 and 2^32 - 1, and one more than either must fail instead of wrapping to
// 0. The other slot holds 0 in the failing rows, so the refusal can come only from the number
// under test. Minus zero is refused here although a skipped -0 passes.
INSTANTIATE_TEST_SUITE_P(Cases, UnsignedIntegers,
                         ::testing::Values(IntegerCase{"largest", R"([18446744073709551615,4294967295])", true},
                                           IntegerCase{"zero", R"([0,0])", true},
                                           IntegerCase{"u64_overflow", R"([18446744073709551616,0])", false},
                                           IntegerCase{"u32_overflow", R"([0,4294967296])", false},
                                           IntegerCase{"negative", R"([-1,0])", false},
                                           IntegerCase{"negative_zero", R"([-0,0])", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReader, optional_value_is_absent_null_or_read) {
    // Shared by every read below, so the two checks for an empty value must come before the read
    // that stores -3.
    std::optional<std::int64_t> until;
    std::string category;
    const std::array<Field, 2> fields{
        {{"c", true, [&](Reader& r) { return r.read_string(category); }},
         {"u", false, optional_value(until, [](Reader& r, std::int64_t& v) { return r.read_i64(v); })}}};
    ASSERT_TRUE(read_document(R"({"c":"x"})", "struct P", fields));
    EXPECT_FALSE(until.has_value());
    ASSERT_TRUE(read_document(R"({"c":"x","u":null})", "struct P", fields));
    EXPECT_FALSE(until.has_value());
    ASSERT_TRUE(read_document(R"({"c":"x","u":-3})", "struct P", fields));
    EXPECT_EQ(until, -3);
    // Optional covers absence and null only; a number written as a string is still an error.
    EXPECT_FALSE(read_document(R"({"c":"x","u":"3"})", "struct P", fields).has_value());
}

TEST(JsonWriter, writes_compact_json_that_reads_back_the_same) {
    // Holds the short escapes, two control characters that have none, a slash, and UTF-8 of two
    // and four bytes. The space after \x1F ends the hex escape, which would otherwise swallow the
    // letters of "caf" as digits.
    const std::string nasty = "q\"b\\s/\b\f\n\r\t\x01\x1F caf\xC3\xA9 \xF0\x9F\x98\x80";
    Writer w;
    w.begin_object();
    w.key("s");
    w.string(nasty);
    w.key("n");
    // The smallest 64-bit value, written as a subtraction because 9223372036854775808 does not fit
    // a long long before the minus is applied.
    w.integer(-9223372036854775807LL - 1);
    w.key("t");
    w.boolean(true);
    w.end_object();
    ASSERT_TRUE(w.ok());
    const auto text = w.take();
    EXPECT_EQ(text.view(),
              "{\"s\":\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f caf\xC3\xA9 \xF0\x9F\x98\x80\","
              "\"n\":-9223372036854775808,\"t\":true}");

    std::string back;
    // The record read here knows only "s", so "n" and "t" are skipped on the way.
    ASSERT_TRUE(read_text_record(text.view(), back));
    EXPECT_EQ(back, nasty);
}

TEST(JsonWriter, text_that_is_not_utf8_fails_the_record) {
    Writer w;
    w.begin_object();
    w.key("s");
    // The byte FF occurs nowhere in UTF-8. The failure must last through the end_object call that
    // follows, since only ok() is asked at the end.
    w.string("\xFF");
    w.end_object();
    EXPECT_FALSE(w.ok());
}

}  // namespace
}  // namespace tovik::json
