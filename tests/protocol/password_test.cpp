/*
 * Runs the password validator over a table of passwords and addresses, then over the whole list of
 * common passwords. Each table row names the single issue expected, or none, so the rows fix the
 * order of the checks as well as their limits. Length comes first and the address check last,
 * which is why a row meant for a later check has to get past the earlier ones.
 */
#include "protocol/password.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

using protocol::PasswordIssue;
using protocol::validate_password;

// Appends whole pieces, so multi-byte characters are never split: "😀😃" taken 32 times gives 64
// characters in 256 bytes.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// One row of the table. An empty email means that no address is given, an empty expected means
// that the password is accepted, and what is printed when the row fails.
struct Case {
    const char* what;
    std::string password;
    std::optional<std::string> email;
    std::optional<PasswordIssue> expected;
};

constexpr auto kNone = std::nullopt;
// The address for rows that are not about addresses. Its local part, "someone", occurs in none of
// their passwords, so the address check cannot decide them.
const std::string kEmail = "someone@example.com";

// Limits count characters, not bytes, and are taken before lower-casing: "İx" 32 times is 64
// characters and passes, though lower-casing makes three of each pair, 96 in all. The truncated
// row has six whole characters plus two stray bytes that count as one, giving seven and TooShort;
// counted singly they would give eight. "qwertyuiop" fits both Common and Sequence, and its row
// shows that Common is tested first.
TEST(PasswordRules, each_password_gets_the_issue_of_the_first_check_that_applies) {
    // "k7#Pq2!x" passes every check; the other passwords vary from it only where a case needs it.
    const Case cases[] = {
        Case{"seven characters are too short", "k7#Pq2!", kEmail, PasswordIssue::TooShort},
        Case{"eight characters pass", "k7#Pq2!x", kEmail, kNone},
        Case{"sixty-four characters pass", repeat("k7#Pq2!x", 8), kEmail, kNone},
        Case{"sixty-five characters are too long", repeat("k7#Pq2!x", 8) + "z", kEmail, PasswordIssue::TooLong},
        Case{"eight accented letters (sixteen bytes) pass", "éàüöçñõâ", kEmail, kNone},
        Case{"seven accented letters (fourteen bytes) are too short", "éàüöçñõ", kEmail, PasswordIssue::TooShort},
        Case{"sixty-four four-byte characters (256 bytes) pass", repeat("😀😃", 32), kEmail, kNone},
        Case{"sixty-five four-byte characters are too long", repeat("😀😃", 32) + "😀", kEmail, PasswordIssue::TooLong},
        Case{"length counts the characters as typed, not as lower-cased", repeat("İx", 32), kEmail, kNone},
        Case{"a common password in capitals is common", "PassWord123", kEmail, PasswordIssue::Common},
        Case{"a common password with one more character is not", "password123x", kEmail, kNone},
        Case{"one letter eight times in mixed case is repeated", "aAaAAaaA", kEmail, PasswordIssue::Repeated},
        Case{"eight letters stepping forward are a sequence", "abcdefgh", kEmail, PasswordIssue::Sequence},
        Case{"eight digits counting down are a sequence", "87654321", kEmail, PasswordIssue::Sequence},
        Case{"a run in capitals is a sequence once lower-cased", "MNOPQRST", kEmail, PasswordIssue::Sequence},
        Case{"letters stepping by two are not a sequence", "acegikmo", kEmail, kNone},
        Case{"a run that breaks once is not a sequence", "abcdefgz", kEmail, kNone},
        Case{"the first nine keys of the top letter row", "qwertyuio", kEmail, PasswordIssue::Sequence},
        Case{"the same keys typed right to left", "oiuytrewq", kEmail, PasswordIssue::Sequence},
        Case{"the digit row from 1 round to 0", "1234567890", kEmail, PasswordIssue::Sequence},
        Case{"a piece of the middle row in capitals", "SDFGHJKL", kEmail, PasswordIssue::Sequence},
        Case{"a row with one more character after it", "asdfghjklz", kEmail, kNone},
        Case{"a common password that is also a row piece is common", "qwertyuiop", kEmail, PasswordIssue::Common},
        Case{"four-letter local part inside the password, in other case", "xxJOAOxx12", std::string("joao@example.com"),
             PasswordIssue::ContainsEmail},
        Case{"local part typed in capitals", "xxjoaoxx12", std::string("JoAo@example.com"),
             PasswordIssue::ContainsEmail},
        Case{"three-letter local part is never looked for", "xxANAxx12", std::string("ana@example.com"), kNone},
        Case{"white space around the address does not change its local part", "xxjoaoxx12",
             std::string(" \t\u00a0joao@example.com\u3000 "), PasswordIssue::ContainsEmail},
        Case{"only the text before the first @ counts", "xxjoaoxx12", std::string("joao@x@example.com"),
             PasswordIssue::ContainsEmail},
        Case{"an address without @ is a local part as a whole", "my-joaosilva-9", std::string("JoaoSilva"),
             PasswordIssue::ContainsEmail},
        Case{"an empty local part is never looked for", "xxjoaoxx12", std::string("  @example.com"), kNone},
        Case{"the domain is not looked for", "xexamplex1", std::string("joao@example.com"), kNone},
        Case{"no address skips the last check", "xxjoaoxx12", std::nullopt, kNone},
        // A capital sigma at the end of a word lower-cases to the final small sigma.
        Case{"final sigma of the password matches a final sigma in the address", "ΟΔΟΣ 123",
             std::string("οδος@example.com"), PasswordIssue::ContainsEmail},
        Case{"a sigma inside a word stays the ordinary small sigma", "ΟΔΟΣΑ123", std::string("οδος@example.com"),
             kNone},
        // The full mapping turns a capital dotted I into i and a combining dot: no longer one
        // character repeated.
        Case{"full mapping may give more than one character", "İİİİİİİİ", kEmail, kNone},
        Case{"a truncated sequence at the end counts as one character", "k7#Pq2\xe2\x82", kEmail,
             PasswordIssue::TooShort},
    };
    for (const Case& c : cases) {
        // Stays empty when the row has no address, which is different from passing an empty
        // address. Otherwise it views the string inside the row, which lives in cases for the
        // whole loop.
        std::optional<std::string_view> email;
        if (c.email) email = *c.email;
        EXPECT_EQ(validate_password(c.password, email), c.expected) << c.what;
    }
}

// The list is included straight into the array's braces, so the included text must be a plain run
// of initializers.
TEST(CommonPasswords, all_130_entries_are_refused_as_common_whatever_the_case) {
    constexpr std::string_view list[] = {
#include "protocol/common_passwords.inc"
    };
    // The count also catches a lost comma, since two neighbouring string literals would silently
    // join into one entry.
    ASSERT_EQ(std::size(list), 130u);
    // A set drops duplicates, so it keeps the full size only if no entry appears twice.
    std::set<std::string_view> distinct(std::begin(list), std::end(list));
    EXPECT_EQ(distinct.size(), 130u);

    for (std::string_view entry : list) {
        // Upper-casing a copy makes the lookup depend on case folding, while entry keeps its
        // listed spelling for the failure message.
        std::string upper(entry);
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // The length check runs first, so the two entries shorter than eight are never reached.
        const auto expected = entry.size() < 8 ? PasswordIssue::TooShort : PasswordIssue::Common;
        // With no address given, the address check cannot affect the result.
        EXPECT_EQ(validate_password(upper, std::nullopt), expected) << entry;
    }
}

}  // namespace
