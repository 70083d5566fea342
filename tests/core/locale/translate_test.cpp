/*
 * Checks lookups in a bundle table passed in by hand, with no use of the process-wide table or
 * language, and the building of one bundle from catalogue text. A lookup tries the asked language,
 * then English, and at last gives back the key. Log captures verify which of these steps warn and
 * which stay silent.
 */
#include "core/locale/translate.hpp"

#include "engine/log/log.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tovik::locale;
using engine::log::Level;

// English is complete; French lacks "game-status-version" and has "only-title" without a value.
BundleTable small_table() {
    // Position decides the language: the first catalogue is English and the fourth French. The
    // empty ones have no messages, so a lookup in Ja goes straight on to English.
    std::array<std::string_view, language_count> catalogues{
        "code-resend-wait = Resend code in { $seconds } s\r\n"
        "game-status-version = Version { $version }\r\n"
        "only-title = Title\r\n"
        "plain = Plain { \"\" }text\r\n"
        "static = Static text\r\n",
        "",
        "",
        "code-resend-wait = Renvoyer le code dans { $seconds } s\r\n"
        "only-title =\r\n    .title = Titre\r\n"
        "static = Texte fixe\r\n",
        "",
        ""};
    return build_bundle_table(catalogues);
}

TEST(Translate, falls_back_to_english_then_to_the_key) {
    engine::log::Capture capture;
    auto table = small_table();
    FluentArgs version{{"version", std::string("1.2.0")}};
    EXPECT_EQ(translate_with(table, Language::Fr, "static", nullptr), "Texte fixe");
    EXPECT_EQ(translate_with(table, Language::Fr, "game-status-version", &version), "Version 1.2.0");
    // The French entry has only a .title attribute. Without a value it counts as missing, so the
    // English "Title" is used.
    EXPECT_EQ(translate_with(table, Language::Fr, "only-title", nullptr), "Title");
    EXPECT_TRUE(capture.lines().empty()) << "falling back to English is silent";

    EXPECT_EQ(translate_with(table, Language::Ja, "no-such-key", nullptr), "no-such-key");
    EXPECT_EQ(translate_with(table, Language::En, "", nullptr), "");
    std::vector<engine::log::CapturedLine> expected{{Level::warning, "Missing translation: no-such-key"},
                                                    {Level::warning, "Missing translation: "}};
    EXPECT_EQ(capture.lines(), expected);
}

TEST(Translate, arguments_are_inserted_without_isolation_marks) {
    engine::log::Capture capture;
    auto table = small_table();
    // The double 60.0 is printed as 60, without decimals. Exact comparison would also reveal the
    // invisible marks U+2068 and U+2069 that Fluent can put around inserted values.
    FluentArgs seconds{{"seconds", 60.0}};
    EXPECT_EQ(translate_with(table, Language::En, "code-resend-wait", &seconds), "Resend code in 60 s");
    EXPECT_EQ(translate_with(table, Language::Fr, "code-resend-wait", &seconds), "Renvoyer le code dans 60 s");
    FluentArgs text{{"version", std::string("1.2.0")}};
    EXPECT_EQ(translate_with(table, Language::En, "game-status-version", &text), "Version 1.2.0");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Translate, a_missing_argument_is_shown_and_logged_with_the_bundle_used) {
    engine::log::Capture capture;
    auto table = small_table();
    EXPECT_EQ(translate_with(table, Language::En, "code-resend-wait", nullptr), "Resend code in {$seconds} s");
    // Ja is asked for but the message comes from English, so the warning below names en, the
    // bundle that was formatted.
    EXPECT_EQ(translate_with(table, Language::Ja, "game-status-version", nullptr), "Version {$version}");
    std::vector<engine::log::CapturedLine> expected{
        {Level::warning, "Translation errors in code-resend-wait (en): [Unknown variable: $seconds]"},
        {Level::warning, "Translation errors in game-status-version (en): [Unknown variable: $version]"}};
    EXPECT_EQ(capture.lines(), expected);
}

TEST(Translate, plain_text_ignores_the_arguments) {
    auto table = small_table();
    FluentArgs args{{"unused", std::string("x")}};
    EXPECT_EQ(translate_with(table, Language::En, "static", &args), "Static text");
    EXPECT_EQ(translate_with(table, Language::En, "plain", &args), "Plain text");
}

TEST(BuildBundles, broken_and_repeated_entries_are_logged_and_the_rest_is_kept) {
    engine::log::Capture capture;
    // The parser looks for the closing brace beyond the line end, so the error in the second entry
    // is reported at 3:1, where b begins. Parsing resumes there and b survives. Of the two entries
    // named a, the first one wins.
    Bundle bundle = build_bundles(Language::Fr, "a = first\r\nbad = { $x\r\nb = B\r\na = second\r\n");
    EXPECT_EQ(bundle.locale(), "fr");
    ASSERT_NE(bundle.message("b"), nullptr);
    std::vector<FormatError> errors;
    EXPECT_EQ(bundle.format_pattern(*bundle.message("a")->value, nullptr, errors), "first");
    std::vector<engine::log::CapturedLine> expected{
        {Level::warning, "Invalid fr.ftl: [E0003 at 3:1: Expected token: \"}\"]"},
        {Level::warning, "Duplicated keys in fr.ftl: [Attempt to override an existing message: \"a\"]"}};
    EXPECT_EQ(capture.lines(), expected);
}

}  // namespace
