/*
 * Checks the table of languages, the reading of language codes, and how the choice is loaded,
 * saved and made active. An in-memory store takes the place of the real one: load_language reads a
 * typed value from it and parses the text, and save_language writes a code to it and logs a
 * failure. The active language is state shared by the process, so the test that changes it sets it
 * back to English.
 */
#include "core/locale/language.hpp"

#include "engine/log/log.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tovik::locale;
using Type = LanguageStore::Value::Type;

// `stored` is what a read returns, and `writes` records the codes that were accepted. The two are
// not linked, so a saved code is not returned by a later read.
class FakeLanguageStore final : public LanguageStore {
public:
    std::optional<Value> stored;
    std::optional<std::string> write_error;
    std::vector<std::string> writes;

    std::optional<Value> get_language() override { return stored; }
    base::Result<void, std::string> set_language(std::string_view code) override {
        // A failing write returns before recording anything, which the save test relies on when it
        // counts the writes.
        if (write_error) return base::unexpected(*write_error);
        writes.emplace_back(code);
        return {};
    }
};

TEST(Language, codes_and_names_follow_the_table_order) {
    // Needs one code per language in table order, since the loop runs to language_count.
    const char* codes[] = {"en", "pt-BR", "es", "fr", "nl", "ja"};
    for (std::size_t i = 0; i < language_count; ++i) {
        EXPECT_EQ(index_of(all_languages[i]), i);
        EXPECT_EQ(language_code(all_languages[i]), codes[i]);
    }
    EXPECT_EQ(native_name(Language::PtBr), "Portugu\u00eas (Brasil)");
    EXPECT_EQ(native_name(Language::Ja), "\u65e5\u672c\u8a9e");
}

TEST(Language, parse_language_code_trims_and_ignores_ascii_case_only) {
    struct Case {
        std::string text;
        std::optional<Language> expected;
    };
    // Trimming covers Unicode spaces such as U+3000 and U+00A0, but only at the ends: "p t-BR"
    // fails. A code must match as a whole, so neither "pt" nor "en-US" falls back to a relative.
    const Case cases[] = {
        {"en", Language::En},
        {"PT-br", Language::PtBr},
        {" ja ", Language::Ja},
        {"NL", Language::Nl},
        {"\u3000fr\u00a0\t\n", Language::Fr},
        {"Es", Language::Es},
        {"pt", std::nullopt},
        {"en-US", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"p t-BR", std::nullopt},
        {"pt_BR", std::nullopt},
        {"de", std::nullopt},
        {"\u0130t", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_language_code(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Language, load_language_accepts_only_a_stored_text_naming_a_language) {
    struct Case {
        const char* name;
        std::optional<LanguageStore::Value> stored;
        std::optional<Language> expected;
    };
    // The type is decided on as well as the text: "ja" stored as `other` is refused although it
    // would parse.
    const Case cases[] = {
        {"mixed case", LanguageStore::Value{Type::text, "PT-br"}, Language::PtBr},
        {"padded", LanguageStore::Value{Type::text, " ja "}, Language::Ja},
        {"upper case", LanguageStore::Value{Type::text, "NL"}, Language::Nl},
        {"multi-string of one", LanguageStore::Value{Type::text, "fr\n"}, Language::Fr},
        {"prefix only", LanguageStore::Value{Type::text, "pt"}, std::nullopt},
        {"unknown", LanguageStore::Value{Type::text, "de"}, std::nullopt},
        {"empty", LanguageStore::Value{Type::text, ""}, std::nullopt},
        {"number typed", LanguageStore::Value{Type::number, ""}, std::nullopt},
        {"binary typed", LanguageStore::Value{Type::other, "ja"}, std::nullopt},
        {"missing or unreadable", std::nullopt, std::nullopt},
    };
    // One capture spans the whole table, so a log line from any case fails the check at the end.
    engine::log::Capture capture;
    for (const auto& c : cases) {
        FakeLanguageStore store;
        store.stored = c.stored;
        EXPECT_EQ(load_language(store), c.expected) << c.name;
    }
    EXPECT_TRUE(capture.lines().empty()) << "load_language logs nothing";
}

TEST(Language, save_language_writes_the_exact_code_and_logs_a_failure) {
    engine::log::Capture capture;
    FakeLanguageStore store;
    save_language(store, Language::PtBr);
    // The code is written as the table spells it.
    EXPECT_EQ(store.writes, std::vector<std::string>{"pt-BR"});
    EXPECT_TRUE(capture.lines().empty());

    store.write_error = "Permission denied";
    save_language(store, Language::Ja);
    // Still one: the refused write added nothing, and the failure shows only in the log.
    EXPECT_EQ(store.writes.size(), 1u);
    EXPECT_TRUE(capture.contains(engine::log::Level::warning, "Failed to save language: Permission denied"));
}

TEST(Language, active_language_starts_english_and_follows_the_last_write) {
    // Holds only if tests run earlier in the same process have put English back.
    EXPECT_EQ(active_language(), Language::En);
    set_active_language(Language::Nl);
    EXPECT_EQ(active_language(), Language::Nl);
    set_active_language(Language::En);
}

}  // namespace
