/*
 * Checks the parser, the bundle and the number functions against results written out by hand, with
 * no other program involved. Source text goes through parse_resource, which gives entries and
 * errors; a Bundle takes the parsed resource, and format_pattern turns one message's value into
 * text while collecting errors in a list. The value tests use the local format() helper for that
 * whole path, and the parser tests look at the stages in between. Each test builds its own
 * resource and bundle, so they can run in any order.
 */
#include "core/locale/fluent.hpp"
#include "core/locale/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace tovik::locale;

// Formats message `id` of `source` with the arguments, through a bundle as translate does.
std::string format(const std::string& source, std::string_view id, const FluentArgs* args = nullptr,
                   std::vector<FormatError>* errors_out = nullptr) {
    Bundle bundle("en");
    // The returned messages about overridden keys are dropped here; first_definition_of_a_key_wins
    // checks them.
    bundle.add_resource(parse_resource(source));
    const Message* m = bundle.message(id);
    // Stands for both an unknown id and a message with attributes only, so a wrong case fails on a
    // readable text instead of reading an absent value.
    if (!m || !m->value) return "<no value>";
    std::vector<FormatError> errors;
    auto text = bundle.format_pattern(*m->value, args, errors);
    // Replaces the caller's list and does not add to it, so one vector can be used for several
    // calls.
    if (errors_out) *errors_out = errors;
    return text;
}

struct ValueCase {
    const char* name;
    std::string source;
    std::string expected;
};

TEST(FluentValues, multi_line_values_follow_the_indentation_rules) {
    const ValueCase cases[] = {
        {"inline", "key = Hello world\n", "Hello world"},
        {"trailing spaces dropped", "key = Hello   \n", "Hello"},
        {"continuation joins with a line feed", "key = one\n    two\n", "one\ntwo"},
        {"common indentation removed, deeper kept", "key = one\n    two\n      three\n", "one\ntwo\n  three"},
        {"block value ignores the key line", "key =\n    first\n    second\n", "first\nsecond"},
        {"block first line sets the indentation too", "key =\n      deep\n    shallow\n", "  deep\nshallow"},
        {"blank lines between paragraphs kept", "key =\n    one\n\n\n    two\n", "one\n\n\ntwo"},
        {"blank line holding spaces counts as empty", "key = one\n        \n    two\n", "one\n\ntwo"},
        {"trailing blank lines dropped", "key =\n    one\n\n\n\nnext = x\n", "one"},
        {"CR LF read as LF", "key =\r\n    one\r\n\r\n    two\r\n", "one\n\ntwo"},
        {"lone CR is text", "key = a\rb\n", "a\rb"},
        {"placeable may start a line unindented", "key = one\n{ \"two\" }\n", "one\ntwo"},
        {"special characters end the value", "key = one\n  .attr = x\n", "one"},
        {"string literal escapes", R"(key = { "a\"b\\c\u00e9\U01F600" })", "a\"b\\c\u00e9\U0001F600"},
        {"surrogate escape becomes U+FFFD", R"(key = { "\uD800" })", "\uFFFD"},
        {"number literal keeps its fraction digits", "key = { 1.50 } { -3 }", "1.50 -3"},
        {"nested placeable", "key = a{{ \"b\" }}c", "abc"},
        {"message reference", "other = X\nkey = <{ other }>\n", "<X>"},
        {"term reference with argument", "-t = T{ $p }\nkey = { -t(p: \"1\") }\n", "T1"},
        {"select picks the matching text variant", "key = { $v ->\n    [a] Alpha\n   *[other] Other\n}\n", "Alpha"},
    };
    // Only the select case reads `v`. In the term case $p gets its value from the call inside the
    // message, not from here.
    FluentArgs args{{"v", std::string("a")}};
    for (const auto& c : cases) EXPECT_EQ(format(c.source, "key", &args), c.expected) << c.name;
}

TEST(FluentValues, unresolved_references_show_in_braces_and_are_reported) {
    std::vector<FormatError> errors;
    // An unresolved reference does not stop formatting: the text around it is kept, and the errors
    // come in the order the references stand in the message. No arguments are passed at all, which
    // must give the same kind of error as a missing name.
    EXPECT_EQ(format("key = Resend in { $seconds } s and { other } { -term } { F() }", "key", nullptr, &errors),
              "Resend in {$seconds} s and {other} {-term} {F()}");
    std::vector<FormatError> expected{
        {"Unknown variable: $seconds"}, {"Unknown message: other"}, {"Unknown term: -term"}, {"Unknown function: F()"}};
    EXPECT_EQ(errors, expected);
}

TEST(FluentValues, cyclic_and_exploding_references_end_with_an_error) {
    std::vector<FormatError> errors;
    EXPECT_EQ(format("a = x{ b }\nb = y{ a }\n", "a", nullptr, &errors), "xy{???}");
    EXPECT_EQ(errors, std::vector<FormatError>{{"Cyclic reference"}});

    // Ten levels of ten placeables each: far above the expansion limit.
    std::string source = "l0 = x\n";
    // Each level repeats the one below ten times, so l1 is 10 letters and l10 would be 10^10. The
    // source stays small, and only a limit on expansion can end this in reasonable time.
    for (int level = 1; level <= 10; ++level) {
        source += "l" + std::to_string(level) + " =";
        for (int k = 0; k < 10; ++k) source += " { l" + std::to_string(level - 1) + " }";
        source += "\n";
    }
    errors.clear();
    EXPECT_EQ(format(source, "l10", nullptr, &errors), "{???}");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Too many placeables expanded: 101, max allowed is 100");
}

TEST(FluentValues, numbers_have_no_grouping_and_no_added_fraction) {
    EXPECT_EQ(format_number(60), "60");
    EXPECT_EQ(format_number(1234567), "1234567");
    EXPECT_EQ(format_number(2.5), "2.5");
    EXPECT_EQ(format_number(0.1), "0.1");
    EXPECT_EQ(format_number(-7), "-7");
    // The second argument asks for a number of fraction digits, which are filled with zeros when
    // the value has none.
    EXPECT_EQ(format_number(3, 2), "3.00");
    FluentArgs args{{"n", 1234.0}};
    // A number given as an argument follows the same rule as format_number: 1234 is written
    // without a separator.
    EXPECT_EQ(format("key = { $n } bytes", "key", &args), "1234 bytes");
}

TEST(FluentValues, number_literals_take_the_value_their_digits_write) {
    struct Case {
        const char* text;
        double value;
    };
    // Correctly rounded: the nearest double, as the compiler reads the same digits.
    const Case exact[] = {
        {"0", 0.0},
        {"7", 7.0},
        {"-3", -3.0},
        {"1.5", 1.5},
        {"1.50", 1.5},
        {"-0.25", -0.25},
        {"007.000", 7.0},
        {"0.1", 0.1},
        {"0.000001", 0.000001},
        {"3.14159", 3.14159},
        {"0.30000000000000004", 0.30000000000000004},
        {"123456789012345", 123456789012345.0},
        {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: halfway, to the even neighbour
        {"1234567890123456789", 1234567890123456789.0},
        {"0.0000000000000000000001", 1e-22},
    };
    // Compared with plain equality on purpose: one unit off in the last place is already a failure
    // for these inputs.
    for (const Case& c : exact) EXPECT_EQ(parse_number_literal(c.text), c.value) << c.text;
    // -0.0 == 0.0 is true, so an equality check could not notice a lost sign.
    EXPECT_TRUE(std::signbit(parse_number_literal("-0"))) << "the sign of a negative zero stays";

    // More digits than are kept, or a scale past 10^22: close, not necessarily the nearest.
    const Case near[] = {
        {"12345678901234567890123", 12345678901234567890123.0},
        {"0.1234567890123456789012345", 0.1234567890123456789012345},
        {"100000000000000000000000000000", 1e29},
        {"0.000000000000000000000000000001", 1e-30},
    };
    // EXPECT_DOUBLE_EQ accepts a distance of up to 4 units in the last place, which is the looser
    // promise made for these inputs.
    for (const Case& c : near) EXPECT_DOUBLE_EQ(parse_number_literal(c.text), c.value) << c.text;

    // The parsed value is what a selector compares: "1.0" selects the variant keyed [1].
    FluentArgs args;
    EXPECT_EQ(format("key = { 1.0 ->\n    [1] one\n   *[other] other\n}\n", "key", &args), "one");
}

TEST(FluentParser, broken_entries_become_junk_and_parsing_resumes) {
    auto res = parse_resource(
        "good = One\n"
        "broken = { $x\n"
        "  still broken\n"
        "after = Two\n"
        "= no key\n"
        "last = Three\n");
    // Neither broken entry may swallow the good one that follows it.
    EXPECT_EQ(res.message_ids(), (std::vector<std::string>{"good", "after", "last"}));
    ASSERT_EQ(res.errors.size(), 2u);
    EXPECT_EQ(res.errors[0].code, "E0003");
    EXPECT_EQ(res.errors[0].message, "Expected token: \"}\"");
    // Blank space, line ends included, may sit inside a placeable: the parser looks for the "}"
    // on the next line and fails there.
    EXPECT_EQ(res.errors[0].position, 27u);
    EXPECT_EQ(res.errors[1].code, "E0002");
    EXPECT_EQ(res.errors[1].line, 5u);
    EXPECT_EQ(res.errors[1].column, 1u);
    // Junk keeps its place among the entries: this one sits between "good" and "after". It runs to
    // the next line that can start an entry, so the indented line belongs to it.
    const auto& junk = std::get<Junk>(res.entries[1]);
    EXPECT_EQ(junk.content, "broken = { $x\n  still broken\n");
    EXPECT_EQ(describe(res.errors), "[E0003 at 3:3: Expected token: \"}\", E0002 at 5:1: Expected an entry start]");
}

TEST(FluentParser, first_definition_of_a_key_wins) {
    Bundle bundle("en");
    // One message comes back for each repeated key, in source order, and a term is named with its
    // dash. The later definition is dropped, not merged.
    auto errors = bundle.add_resource(parse_resource("a = first\nb = B\na = second\n-t = x\n-t = y\n"));
    EXPECT_EQ(errors, (std::vector<std::string>{"Attempt to override an existing message: \"a\"",
                                                "Attempt to override an existing term: \"-t\""}));
    std::vector<FormatError> none;
    EXPECT_EQ(bundle.format_pattern(*bundle.message("a")->value, nullptr, none), "first");
}

TEST(FluentParser, variable_names_are_listed_once_in_order_of_use) {
    auto res = parse_resource("key = { $b } and { $a } then { $b } { $c ->\n   *[x] { $d }\n} { -t(p: \"1\") }\n");
    ASSERT_TRUE(res.errors.empty()) << describe(res.errors);
    // The second $b adds nothing, and the selector $c comes before $d from inside its variant. `p`
    // is absent because it names an argument of the term and is not a variable of this message.
    EXPECT_EQ(variable_names(*res.message("key")->value), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_FALSE(is_plain_text(*res.message("key")->value));
    // message() points into the temporary resource, which lives until the end of this expression,
    // so the pointer must not be kept beyond it.
    EXPECT_TRUE(is_plain_text(*parse_resource("k = just text").message("k")->value));
}

TEST(FluentParser, comments_and_attribute_only_messages_are_not_values) {
    auto res = parse_resource("# one\n## group\n### resource\nkey =\n    .attr = A\n");
    ASSERT_TRUE(res.errors.empty()) << describe(res.errors);
    // The three comments stay separate because their levels differ, and the one directly above
    // `key` is not attached to it: three comments and one message make four.
    ASSERT_EQ(res.entries.size(), 4u);
    // The level is not the number of hashes: two give 1.
    EXPECT_EQ(std::get<Comment>(res.entries[1]).level, 1);
    const Message* m = res.message("key");
    ASSERT_NE(m, nullptr);
    // The message is found although it has no value, so callers have to check both, as format()
    // does.
    EXPECT_FALSE(m->value.has_value());
    ASSERT_EQ(m->attributes.size(), 1u);
    EXPECT_EQ(m->attributes[0].id, "attr");
}

}  // namespace
