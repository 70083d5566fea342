// The shipped message catalogues: shape, keys, arguments and the texts other parts depend on.
//
// The key list and the quoted English texts live beside this file as data, so that a catalogue
// edit that drops a key, renames an argument or rewords a quoted text fails here and not on a
// screen in some language nobody on the team reads.
#include "core/locale/catalogues.hpp"
#include "core/locale/fluent.hpp"
#include "core/locale/format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

using tovik::locale::Bundle;
using tovik::locale::Expression;
using tovik::locale::FluentArgs;
using tovik::locale::FormatError;
using tovik::locale::Message;
using tovik::locale::parse_resource;
using tovik::locale::Pattern;
using tovik::locale::Resource;

// The order is part of the contract: the entries of compiled_catalogues() are matched to these by
// index.
constexpr std::array<std::string_view, 6> kLanguages = {"en", "pt-BR", "es", "fr", "nl", "ja"};

std::string read_file(const std::string& path) {
    // Binary mode keeps each CR LF as it is on disk; text mode on Windows would turn it into a
    // bare LF and spoil the line-end and byte comparisons.
    std::ifstream in(path, std::ios::binary);
    // A failed open fails the running test but does not end it, and the caller gets an empty
    // string.
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string catalogue_text(std::string_view language) {
    // Read from the source tree, so the result does not depend on the directory the tests are
    // started in.
    return read_file(std::string(TOVIK_SOURCE_DIR) + "/locales/" + std::string(language) + ".ftl");
}

// Blank lines and lines that start with # are dropped. Since the file is read in binary and split
// at LF, a CR would stay at the end of the line and become part of its last field, so these data
// files need plain LF ends.
std::vector<std::string> data_lines(const std::string& name) {
    std::istringstream in(read_file(std::string(TOVIK_SOURCE_DIR) + "/tests/core/locale/" + name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

struct KeyEntry {
    std::string key;
    std::vector<std::string> arguments;  // sorted
};

// catalogue_keys.txt: "key" or "key<TAB>arg, arg".
std::vector<KeyEntry> listed_keys() {
    std::vector<KeyEntry> keys;
    for (const auto& line : data_lines("catalogue_keys.txt")) {
        KeyEntry entry;
        const auto tab = line.find('\t');
        // With no tab, find gives npos and substr takes the whole line as the key, leaving the
        // arguments empty.
        entry.key = line.substr(0, tab);
        if (tab != std::string::npos) {
            std::istringstream args(line.substr(tab + 1));
            for (std::string arg; std::getline(args, arg, ',');) {
                // The split at commas leaves the space of "year, month" in front of the second
                // name. Only leading spaces are removed.
                arg.erase(0, arg.find_first_not_of(' '));
                entry.arguments.push_back(arg);
            }
        }
        // The names taken from a message are sorted as well before comparison, so their order in
        // the data file does not matter.
        std::sort(entry.arguments.begin(), entry.arguments.end());
        keys.push_back(std::move(entry));
    }
    return keys;
}

// english_quotes.txt: "key<TAB>text", with "\n" standing for a line break.
std::vector<std::pair<std::string, std::string>> quoted_english() {
    std::vector<std::pair<std::string, std::string>> quotes;
    for (const auto& line : data_lines("english_quotes.txt")) {
        const auto tab = line.find('\t');
        std::string text;
        // Starts after the first tab, and any later tab belongs to the text. A line without a tab
        // would become both key and text, because npos + 1 wraps to 0.
        for (std::size_t i = tab + 1; i < line.size(); ++i) {
            // Only a backslash followed by n is decoded, and the extra step of i passes over the
            // n. Any other backslash is kept as a character.
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
                text += '\n';
                ++i;
            } else {
                text += line[i];
            }
        }
        quotes.emplace_back(line.substr(0, tab), std::move(text));
    }
    return quotes;
}

// All six catalogues, parsed once and registered in one bundle each.
struct Loaded {
    // The raw bytes, kept for the checks on line ends, brace spacing and value placement, which
    // the parsed form no longer shows.
    std::string source;
    // Keeps the entries in file order together with the syntax errors; the bundle beside it serves
    // lookup by key and formatting.
    Resource resource;
    Bundle bundle;
    std::vector<std::string> bundle_errors;  // repeated ids
};

// The map is a function-local static, built on the first call and shared by all tests, which
// therefore may only read it. std::less<> lets a string_view be looked up without making a string.
const std::map<std::string, Loaded, std::less<>>& all_catalogues() {
    static const auto loaded = [] {
        std::map<std::string, Loaded, std::less<>> out;
        for (auto language : kLanguages) {
            auto source = catalogue_text(language);
            auto resource = parse_resource(source);
            Bundle bundle{std::string(language)};
            // Parsed a second time so that the bundle receives a Resource of its own while the
            // first one goes into Loaded.
            auto errors = bundle.add_resource(parse_resource(source));
            out.emplace(std::string(language),
                        Loaded{std::move(source), std::move(resource), std::move(bundle), std::move(errors)});
        }
        return out;
    }();
    return loaded;
}

class Catalogues : public ::testing::Test {
protected:
    // The language must be one of kLanguages, because the result of find is dereferenced without a
    // check.
    static const Loaded& catalogue(std::string_view language) { return all_catalogues().find(language)->second; }

    // The value of `key` written back as its template: each argument is given its own placeable
    // text ("{ $email }"), so the result compares directly with the catalogue's wording.
    static std::string template_of(std::string_view language, const std::string& key) {
        const Message* message = catalogue(language).bundle.message(key);
        // A missing message yields a marker instead of a failure, so the comparison in the calling
        // test fails with the key in view.
        if (message == nullptr || !message->value) return "<missing " + key + ">";
        FluentArgs args;
        // For a message that uses email, the argument email gets the text "{ $email }", and
        // formatting then puts back what the translator wrote.
        for (const auto& name : tovik::locale::variable_names(*message->value)) args.emplace(name, "{ $" + name + " }");
        return format(language, key, args);
    }

    // Formats with real arguments. Besides returning the text it fails the test on any formatting
    // error, such as an argument the message uses but args lacks, even if the text looks right.
    static std::string format(std::string_view language, const std::string& key, const FluentArgs& args) {
        const auto& bundle = catalogue(language).bundle;
        const Message* message = bundle.message(key);
        if (message == nullptr || !message->value) return "<missing " + key + ">";
        std::vector<FormatError> errors;
        auto text = bundle.format_pattern(*message->value, &args, errors);
        EXPECT_TRUE(errors.empty()) << language << " " << key << ": " << tovik::locale::describe(errors);
        return text;
    }
};

TEST_F(Catalogues, every_catalogue_parses_cleanly_with_crlf_line_ends) {
    for (auto language : kLanguages) {
        SCOPED_TRACE(std::string(language));
        const auto& loaded = catalogue(language);
        EXPECT_TRUE(loaded.resource.errors.empty()) << tovik::locale::describe(loaded.resource.errors);
        EXPECT_TRUE(loaded.bundle_errors.empty()) << "repeated keys: " << loaded.bundle_errors.size();

        const auto& text = loaded.source;
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "last line must end in CR LF";
        // Both directions are needed: an LF must follow a CR and a CR must precede an LF. In
        // "\r\r\n" the LF is fine, and only the second rule catches the first CR.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
            } else if (text[i] == '\r') {
                ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
            }
        }
    }
}

TEST_F(Catalogues, the_program_carries_each_catalogue_byte_for_byte) {
    const auto& compiled = tovik::locale::compiled_catalogues();
    // Must stop the test on a mismatch, since the loop below indexes compiled by the positions of
    // kLanguages.
    ASSERT_EQ(compiled.size(), kLanguages.size());
    // Compared inside EXPECT_TRUE so that a mismatch prints the language and not two whole
    // catalogues.
    for (std::size_t i = 0; i < kLanguages.size(); ++i)
        EXPECT_TRUE(compiled[i] == catalogue(kLanguages[i]).source) << kLanguages[i] << " differs from its file";
}

TEST_F(Catalogues, every_catalogue_lists_the_keys_in_order_with_the_english_arguments) {
    const auto keys = listed_keys();
    // Guards against a key list that was cut short, which would weaken every test that walks it.
    // Adding a message means changing this number, the list and all six catalogues.
    ASSERT_EQ(keys.size(), 229u);
    std::vector<std::string> expected_ids;
    for (const auto& entry : keys) expected_ids.push_back(entry.key);

    for (auto language : kLanguages) {
        SCOPED_TRACE(std::string(language));
        const auto& resource = catalogue(language).resource;
        // Compares whole sequences, so a key in the wrong place fails just as a missing or extra
        // one does.
        EXPECT_EQ(resource.message_ids(), expected_ids);

        for (const auto& entry : keys) {
            const Message* message = resource.message(entry.key);
            if (message == nullptr) continue;  // already reported by the id comparison
            EXPECT_TRUE(message->value.has_value()) << entry.key;
            EXPECT_TRUE(message->attributes.empty()) << entry.key << " has attributes";
            if (!message->value) continue;
            auto names = tovik::locale::variable_names(*message->value);
            std::sort(names.begin(), names.end());
            // Exact equality: a translation may neither leave out an argument nor use one that
            // English does not have.
            EXPECT_EQ(names, entry.arguments) << entry.key;
            // Only plain variable references: no selectors, terms, calls or literals.
            for (const auto& element : *message->value) {
                if (!element.is_text) {
                    EXPECT_EQ(element.expression.kind, Expression::Kind::variable) << entry.key;
                }
            }
        }
        // Terms share the Message type and differ by is_term, so the raw entries are walked here
        // instead of the listed keys.
        for (const auto& entry : resource.entries) {
            if (const auto* message = std::get_if<Message>(&entry)) {
                EXPECT_FALSE(message->is_term) << message->id;
            }
        }
    }
}

TEST_F(Catalogues, placeables_are_written_with_one_space_inside_each_brace) {
    for (auto language : kLanguages) {
        SCOPED_TRACE(std::string(language));
        // Works on the raw source because spaces inside the braces are not part of the parsed
        // expression.
        const auto& text = catalogue(language).source;
        for (auto open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
            const auto close = text.find('}', open);
            ASSERT_NE(close, std::string::npos);
            const auto placeable = text.substr(open, close - open + 1);
            // For "{ $email }", ten characters long, this takes five from position 3 and gives
            // "email". Anything of five characters or fewer has no room for a name, and the size
            // check keeps the subtraction from wrapping.
            const auto name = placeable.size() > 5 ? placeable.substr(3, placeable.size() - 5) : "";
            // The name may hold only the letters a to z, so digits, capitals and hyphens are
            // refused along with wrong spacing.
            const bool shaped = placeable.rfind("{ $", 0) == 0 && placeable.substr(placeable.size() - 2) == " }" &&
                                !name.empty() &&
                                name.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
            EXPECT_TRUE(shaped) << "\"" << placeable << "\" at byte " << open;
        }
    }
}

TEST_F(Catalogues, english_holds_every_quoted_text_verbatim) {
    const auto quotes = quoted_english();
    // Without this an empty data file would pass, as the loop would compare nothing.
    ASSERT_FALSE(quotes.empty());
    // The quotes spell their arguments as "{ $name }", which is the form template_of gives back.
    for (const auto& [key, text] : quotes) EXPECT_EQ(template_of("en", key), text) << key;
}

TEST_F(Catalogues, long_messages_keep_their_paragraphs_in_every_language) {
    // The ones that start on the line after the key would otherwise carry the key line's
    // indentation rules into their first paragraph.
    const std::set<std::string> next_line = {"install-threat-body", "install-threat-body-linux", "game-uninstall-confirm",
                                             "game-uninstall-failed"};
    // The first key is absent from next_line: it too has paragraphs, but its value begins on the
    // line of the key.
    const std::array<std::string, 5> keys = {"login-email-bad-domain-help", "install-threat-body",
                                             "install-threat-body-linux", "game-uninstall-confirm",
                                             "game-uninstall-failed"};
    for (auto language : kLanguages) {
        for (const auto& key : keys) {
            SCOPED_TRACE(std::string(language) + " " + key);
            const auto text = template_of(language, key);
            // Two line breaks in a row make one blank line; the next check rules out a third,
            // which would make two.
            EXPECT_NE(text.find("\n\n"), std::string::npos) << "no blank line between paragraphs";
            EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
            // The parser removes only the indentation common to the continuation lines, so a space
            // after a line break means one line was indented further than the rest.
            EXPECT_EQ(text.find("\n "), std::string::npos) << "continuation indentation left in the text";
            EXPECT_FALSE(text.front() == '\n' || text.back() == '\n');

            const auto& source = catalogue(language).source;
            // The leading CR LF ties the key to the start of a line, and " =" directly after it
            // keeps "install-threat-body" from matching "install-threat-body-linux". Nothing but
            // the line end may follow the equals sign.
            const bool starts_below = source.find("\r\n" + key + " =\r\n") != std::string::npos;
            EXPECT_EQ(starts_below, next_line.count(key) == 1) << "value placement";
        }
    }
}

TEST_F(Catalogues, only_the_expected_values_stay_english) {
    // How many messages read exactly as in English. A count that goes up points to a text left
    // untranslated; a deliberate change of wording has to update the number. English is left out
    // because it would match itself throughout.
    const std::map<std::string_view, std::size_t> expected_counts = {
        {"pt-BR", 4}, {"es", 2}, {"fr", 11}, {"nl", 6}, {"ja", 2}};
    // For this language the keys are pinned too, so one text becoming English while another stops
    // being so cannot cancel out in the count.
    const std::set<std::string> pt_br_english = {"common-ok", "dialog-login", "login-email-label", "penalty-cat-spam"};
    const auto keys = listed_keys();
    for (const auto& [language, count] : expected_counts) {
        SCOPED_TRACE(std::string(language));
        std::set<std::string> unchanged;
        for (const auto& entry : keys)
            if (template_of(language, entry.key) == template_of("en", entry.key)) unchanged.insert(entry.key);
        EXPECT_EQ(unchanged.size(), count);
        if (language == "pt-BR") {
            EXPECT_EQ(unchanged, pt_br_english);
        }
    }
}

TEST_F(Catalogues, product_and_game_names_are_never_translated) {
    const auto keys = listed_keys();
    for (const auto& entry : keys) {
        const auto english = template_of("en", entry.key);
        for (std::string_view name : {"Tovik Launcher", "Ulmora"}) {
            // The name is required only where the English text has it, so a translation is free to
            // add it elsewhere.
            if (english.find(name) == std::string::npos) continue;
            for (auto language : kLanguages)
                EXPECT_NE(template_of(language, entry.key).find(name), std::string::npos)
                    << language << " " << entry.key << " lost \"" << name << "\"";
        }
    }
}

TEST_F(Catalogues, messages_that_name_a_control_quote_its_own_text) {
    // Each of these tells the player what to click; the control's text is translated on its own.
    const std::array<std::pair<std::string, std::string>, 3> references = {{
        {"login-email-not-registered", "auth-login-toggle"},
        {"register-email-registered", "auth-register-toggle"},
        {"game-uninstall-done", "game-action-download"},
    }};
    // Quoted whole, so that a control text that merely starts the quoted words does not pass.
    const std::array<std::pair<std::string_view, std::string_view>, 3> quote_marks = {
        {{"\"", "\""}, {"«\u00a0", "\u00a0»"}, {"「", "」"}}};
    for (auto language : kLanguages) {
        for (const auto& [message, control] : references) {
            // Both texts come from the same language, so rewording a button without the messages
            // that mention it fails here.
            const auto text = template_of(language, message);
            const auto control_text = template_of(language, control);
            // Any of the three quoting styles will do in any language; the opening mark, the
            // control's text and the closing mark must stand together without a gap.
            const bool quoted = std::any_of(quote_marks.begin(), quote_marks.end(), [&](const auto& marks) {
                return text.find(std::string(marks.first) + control_text + std::string(marks.second)) !=
                       std::string::npos;
            });
            EXPECT_TRUE(quoted) << language << " " << message << " does not quote \"" << control_text << "\"";
        }
    }
}

TEST_F(Catalogues, the_linux_install_notice_names_the_game_folder_and_no_windows_tool) {
    for (auto language : kLanguages) {
        const auto text = template_of(language, "install-threat-body-linux");
        // Can be searched for literally because template_of writes the argument back in its
        // braces.
        EXPECT_NE(text.find("{ $folder }"), std::string::npos) << language;
        for (const char* windows_only : {"SmartScreen", "Defender", "Windows", "C:\\"})
            EXPECT_EQ(text.find(windows_only), std::string::npos) << language << " names " << windows_only;
    }
}

TEST_F(Catalogues, penalty_dates_follow_each_language) {
    // Passed as texts, so the leading zeros stay.
    const FluentArgs date = {{"year", "2024"}, {"month", "05"}, {"day", "03"}, {"hour", "14"}, {"minute", "07"}};
    // Day 3 and month 5 differ, so a swapped order cannot pass unnoticed: English puts the month
    // first, Japanese the year, the others the day.
    const std::array<std::pair<std::string_view, std::string_view>, 6> cases = {{
        {"en", "05/03/2024 (14:07)"},
        {"pt-BR", "03/05/2024 (14h 07m)"},
        {"es", "03/05/2024 (14:07)"},
        {"fr", "03/05/2024 (14h07)"},
        {"nl", "03-05-2024 (14:07)"},
        {"ja", "2024年05月03日 14:07"},
    }};
    for (const auto& [language, expected] : cases)
        EXPECT_EQ(format(language, "penalty-date-format", date), expected) << language;
}

TEST_F(Catalogues, french_punctuation_is_held_to_its_word_by_a_no_break_space) {
    // An ordinary space before : ? ! ; or inside the guillemets lets the sign wrap onto a line of
    // its own.
    const auto keys = listed_keys();
    for (const auto& entry : keys) {
        const auto text = template_of("fr", entry.key);
        // These patterns hold an ordinary space. A no-break space is the two bytes C2 A0 in UTF-8,
        // so a correctly set sign does not match.
        for (std::string_view loose : {" :", " ?", " !", " ;", "« ", " »"})
            EXPECT_EQ(text.find(loose), std::string::npos) << entry.key << " has \"" << loose << "\": " << text;
    }
}

TEST_F(Catalogues, french_units_stay_on_the_line_of_their_number) {
    // "{ $seconds } s" with an ordinary space can leave the unit alone at the start of a line.
    for (const auto& entry : listed_keys()) {
        const auto text = template_of("fr", entry.key);
        // The closing brace comes from template_of and marks where the number will stand, so only
        // a unit that directly follows an argument is looked at.
        for (std::string_view unit : {"} min", "} s"}) {
            for (auto at = text.find(unit); at != std::string::npos; at = text.find(unit, at + 1)) {
                const auto after = at + unit.size();
                // Tells a unit from the start of a longer word: "} min" followed by "utes" goes on
                // and passes, while a full stop or the end of the text after it fails. The cast is
                // needed because isalpha is undefined for the negative values a char may hold in
                // UTF-8 text.
                const bool word_goes_on = after < text.size() && std::isalpha(static_cast<unsigned char>(text[after]));
                EXPECT_TRUE(word_goes_on) << entry.key << " has a breakable space before its unit: " << text;
            }
        }
    }
}

TEST_F(Catalogues, each_idea_keeps_one_word_in_each_language) {
    struct Term {
        std::string_view language;
        std::string_view word;
        std::string_view only_within;  // the word may appear only as part of this phrase; empty: nowhere
        std::string_view except_key;   // the one message allowed to use the word freely
    };
    // Matching is case-sensitive. "uestro equipo" leaves off its first letter to cover both
    // "Nuestro" and "nuestro". Each allowed phrase must contain its word exactly once, or the two
    // counts compared below would not balance.
    const std::array<Term, 7> terms = {{
        {"es", "equipo", "uestro equipo", ""},           // the team; the machine is "computadora"
        {"es", "electrónico", "", "login-email-label"},  // "correo" everywhere but the field label
        {"ja", "アップデート", "", ""},                  // 更新
        {"ja", "チーム", "運営チーム", ""},
        {"nl", "Bezig met", "", ""},  // progress labels are "Downloaden…", "Installeren…"
        {"nl", "antivirus", "antivirusprogramma", ""},
        {"pt-BR", "de novo", "", ""},  // "novamente", as on the retry button
    }};
    const auto count = [](const std::string& text, std::string_view what) {
        std::size_t n = 0;
        // Moves on by one byte after each hit, so overlapping occurrences would be counted too.
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    for (const auto& entry : listed_keys()) {
        for (const auto& term : terms) {
            if (entry.key == term.except_key) continue;
            const auto text = template_of(term.language, entry.key);
            // An empty phrase is handled apart because find matches an empty string at every
            // position, which would permit nearly any number of uses.
            const auto allowed = term.only_within.empty() ? 0 : count(text, term.only_within);
            // Each use inside the phrase adds one to both counts, so a use outside it tips the
            // balance: "nuestro equipo" and a lone "equipo" in one text give 2 against 1.
            EXPECT_EQ(count(text, term.word), allowed)
                << term.language << " " << entry.key << " uses \"" << term.word << "\": " << text;
        }
    }
}

TEST_F(Catalogues, download_percentage_has_a_space_before_the_sign_only_in_french) {
    // Passed as a number and not as text, so this also shows that 50.0 is printed without
    // decimals.
    const FluentArgs half = {{"percent", 50.0}};
    for (auto language : kLanguages) {
        const auto text = format(language, "game-status-downloading", half);
        // Neither search text contains the other, so a catalogue with the wrong spacing cannot
        // match by accident.
        EXPECT_NE(text.find(language == "fr" ? "50 %" : "50%"), std::string::npos) << language << ": " << text;
    }
}

}  // namespace
