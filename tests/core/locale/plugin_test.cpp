/*
 * Runs small engine apps around LocalePlugin to check how a stored, requested or account language
 * reaches the current language, the active language and the text nodes that carry a Tr key. Each
 * test builds its app over an in-memory language store and, where frames matter, steps it with
 * update(). Requests wait in RequestedLanguage until a system in the Update stage takes them.
 * Expected strings come from a bundle table built here, while the active language is shared by the
 * whole process and outlives each app.
 */
#include "core/locale/plugin.hpp"

#include "core/fonts/cjk_font.hpp"
#include "core/locale/translate.hpp"

#include "engine/log/log.hpp"

#include <gtest/gtest.h>

namespace {

// What a text node shows: the first span of its paragraph.
std::string text_of(engine::App& app, engine::Entity e) {
    // A missing component and an empty paragraph both read as an empty string, so a comparison
    // with a translation fails instead of dereferencing nothing.
    const auto* t = app.world().get<engine::ui::Text>(e);
    return t && !t->paragraph.spans.empty() ? t->paragraph.spans[0].text : std::string();
}
// The entity must already have a Text. Only the text of the first span is replaced, so its font
// stays as it was.
void set_text(engine::App& app, engine::Entity e, std::string text) {
    auto* t = app.world().get_mut<engine::ui::Text>(e);
    if (t->paragraph.spans.empty()) t->paragraph.spans.emplace_back();
    t->paragraph.spans[0].text = std::move(text);
}

using namespace tovik::locale;
using engine::App;

// Reads answer with whatever stored holds, and writes are recorded without changing it, so a test
// can tell a write from the value the app started with. Writing always succeeds.
class FakeLanguageStore final : public LanguageStore {
public:
    std::optional<Value> stored;
    std::vector<std::string> writes;
    std::optional<Value> get_language() override { return stored; }
    base::Result<void, std::string> set_language(std::string_view code) override {
        writes.emplace_back(code);
        return {};
    }
};

// With nullopt the store exists but holds nothing, which is a different case from giving make_app
// no store at all.
std::shared_ptr<FakeLanguageStore> store_holding(std::optional<std::string> text) {
    auto store = std::make_shared<FakeLanguageStore>();
    if (text) store->stored = LanguageStore::Value{LanguageStore::Value::Type::text, *text};
    return store;
}

// What the compiled catalogues give for a key, independently of the process-wide state.
std::string expected(Language language, std::string_view key) {
    // Built on the first call and kept, so the catalogues are parsed once for all the tests here.
    static const BundleTable table = build_bundle_table(compiled_catalogues());
    return translate_with(table, language, key, nullptr);
}

// A key found neither in the asked language nor in English comes back as itself, so these have to
// be real keys for the comparisons to mean anything.
constexpr std::string_view keys[] = {"common-cancel", "dialog-error", "terms-title"};

// A mailbox between a test and the running app: the test sets a field, and change_language
// consumes it during the next update. If both are set, the account code is applied last.
struct RequestedLanguage {
    std::optional<Language> language;
    std::optional<std::string> account_code;
};

// Update-stage stand-ins for the picker and the sign-in flow.
void change_language(engine::ResMut<RequestedLanguage> request, engine::ResMut<CurrentLanguage> current,
                     engine::Res<LanguageStorage> storage) {
    if (request.get().language) {
        current->language = *request.get().language;
        request->language.reset();
    }
    if (request.get().account_code) {
        // Unlike the branch above, this path is also given the storage, because an account
        // language is written to the store as well as applied.
        apply_account_language(*request.get().account_code, current, *storage);
        // Without the reset the code would be applied again in every later frame, and the recorded
        // writes would grow with it.
        request->account_code.reset();
    }
}

// The start language is settled while the plugin is being added, so the store has to be handed
// over before add_plugin. CurrentLanguage can then be read without a single update. A null store
// is accepted.
std::unique_ptr<App> make_app(std::shared_ptr<FakeLanguageStore> store) {
    auto app = std::make_unique<App>();
    app->init_resource<engine::ui::Fonts>();  // the font store the Japanese font switch writes
    LocalePlugin plugin;
    plugin.store = std::move(store);
    app->add_plugin(std::move(plugin));
    app->init_resource<RequestedLanguage>();
    app->add_systems(engine::Update, change_language);
    return app;
}

TEST(LocalePlugin, start_takes_the_stored_language_or_marks_the_first_run) {
    struct Case {
        const char* name;
        std::shared_ptr<FakeLanguageStore> store;
        Language language;
        bool first_run;
    };
    auto number = std::make_shared<FakeLanguageStore>();
    number->stored = LanguageStore::Value{LanguageStore::Value::Type::number, ""};
    // Codes are matched trimmed and without regard to case, so " ja " gives Ja and "PT-br" gives
    // PtBr. The whole code has to match, though: "pt" does not become PtBr but ends as English and
    // a first run, as does a value typed as a number.
    const Case cases[] = {
        {"stored ja", store_holding(" ja "), Language::Ja, false},
        {"stored PT-br", store_holding("PT-br"), Language::PtBr, false},
        {"stored pt", store_holding("pt"), Language::En, true},
        {"nothing stored", store_holding(std::nullopt), Language::En, true},
        {"number typed", number, Language::En, true},
        {"no store", nullptr, Language::En, true},
    };
    for (const auto& c : cases) {
        // No case expects Nl, so an app that failed to set the active language would be caught
        // instead of passing on what the case before left behind.
        set_active_language(Language::Nl);
        auto app = make_app(c.store);
        EXPECT_EQ(app->world().resource<CurrentLanguage>()->language, c.language) << c.name;
        EXPECT_EQ(active_language(), c.language) << c.name;
        EXPECT_EQ(app->world().has_resource<LanguageFirstRun>(), c.first_run) << c.name;
        EXPECT_TRUE(bundles_installed());
    }
}

TEST(LocalePlugin, a_tr_text_spawned_empty_is_translated_in_its_first_frame) {
    auto app = make_app(store_holding("fr"));
    // A frame passes before the spawn, so the new Tr itself, not the start of the app, has to
    // cause the translation.
    app->update();
    auto e = app->world().spawn(Tr{keys[0]}, engine::ui::Text{});
    app->update();
    EXPECT_EQ(text_of(*app, e), expected(Language::Fr, keys[0]));
}

TEST(LocalePlugin, a_language_change_in_update_shows_in_every_tr_text_in_the_same_frame) {
    ASSERT_NE(expected(Language::En, keys[0]), expected(Language::Ja, keys[0])) << "catalogues must differ";
    auto app = make_app(store_holding("en"));
    std::vector<engine::Entity> texts;
    for (auto key : keys) texts.push_back(app->world().spawn(Tr{key}, engine::ui::Text{}));
    app->update();

    // The request is taken during Update, so the single update below passes only if the texts are
    // translated after that stage.
    app->world().resource_mut<RequestedLanguage>()->language = Language::Ja;
    app->update();
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(text_of(*app, texts[i]), expected(Language::Ja, keys[i])) << keys[i];
    EXPECT_EQ(active_language(), Language::Ja);
}

TEST(LocalePlugin, a_current_language_inserted_anew_reaches_the_active_language_and_the_texts) {
    auto app = make_app(store_holding("en"));
    auto e = app->world().spawn(Tr{keys[0]}, engine::ui::Text{});
    app->update();
    // Replaces the resource as a whole instead of changing it in place; both ways have to be
    // noticed.
    app->insert_resource(CurrentLanguage{Language::Es});
    app->update();
    EXPECT_EQ(active_language(), Language::Es);
    EXPECT_EQ(text_of(*app, e), expected(Language::Es, keys[0]));
}

TEST(LocalePlugin, texts_are_translated_again_only_when_their_key_or_the_language_changes) {
    auto app = make_app(store_holding("en"));
    auto a = app->world().spawn(Tr{keys[0]}, engine::ui::Text{});
    auto b = app->world().spawn(Tr{keys[1]}, engine::ui::Text{});
    app->update();
    // The marker text would be overwritten by any new translation, so its survival in a shows that
    // none took place. In b, the changed key proves that translation did run in that frame.
    set_text(*app, a, "left alone");
    set_text(*app, b, "left alone");
    app->world().get_mut<Tr>(b)->key = keys[2];
    app->update();
    EXPECT_EQ(text_of(*app, a), "left alone");
    EXPECT_EQ(text_of(*app, b), expected(Language::En, keys[2]));
}

TEST(LocalePlugin, an_account_language_switches_and_is_stored_and_an_unknown_one_is_ignored) {
    auto store = store_holding("en");
    auto app = make_app(store);
    auto e = app->world().spawn(Tr{keys[0]}, engine::ui::Text{});
    app->update();

    app->world().resource_mut<RequestedLanguage>()->account_code = "fr";
    app->update();
    EXPECT_EQ(app->world().resource<CurrentLanguage>()->language, Language::Fr);
    EXPECT_EQ(text_of(*app, e), expected(Language::Fr, keys[0]));
    EXPECT_EQ(store->writes, std::vector<std::string>{"fr"});

    // The upper-case code reaches the store as "fr" and is written even though the language is
    // already Fr, so writes grows from one entry to two.
    app->world().resource_mut<RequestedLanguage>()->account_code = "FR";
    app->update();
    EXPECT_EQ(store->writes, (std::vector<std::string>{"fr", "fr"})) << "stored again when unchanged";

    engine::log::Capture capture;
    app->world().resource_mut<RequestedLanguage>()->account_code = "xx";
    app->update();
    EXPECT_EQ(app->world().resource<CurrentLanguage>()->language, Language::Fr);
    EXPECT_EQ(store->writes.size(), 2u);
    EXPECT_TRUE(capture.contains(engine::log::Level::warning, "Unknown account language: xx"));
}

TEST(LocalePlugin, alone_switches_the_texts_to_the_japanese_font_and_back) {
    constexpr engine::ui::FontId kOwn = 3;
    constexpr engine::ui::FontId kJapanese = 7;
    auto app = make_app(store_holding("en"));
    ASSERT_TRUE(app->world().has_resource<tovik::CjkFont>());
    // With English stored, building the app has not yet set off a search for a Japanese font.
    EXPECT_FALSE(app->world().resource<tovik::CjkFont>()->tried);
    // As if the one search of the run had found a font: no system font is read here.
    app->insert_resource(tovik::CjkFont{kJapanese, true});
    auto own = app->world().spawn(Tr{keys[0]}, engine::ui::Text("", kOwn, 16));
    app->update();
    EXPECT_EQ(app->world().get<engine::ui::Text>(own)->paragraph.spans[0].font, kOwn);

    app->world().resource_mut<RequestedLanguage>()->language = Language::Ja;
    app->update();
    EXPECT_EQ(text_of(*app, own), expected(Language::Ja, keys[0]));
    EXPECT_EQ(app->world().get<engine::ui::Text>(own)->paragraph.spans[0].font, kJapanese);
    // LatinFont keeps the font that was replaced, which is what makes the way back possible. It is
    // gone again once that font is restored.
    ASSERT_NE(app->world().get<tovik::LatinFont>(own), nullptr);
    EXPECT_EQ(app->world().get<tovik::LatinFont>(own)->font, kOwn);

    // Spawned empty: its span appears only when it is translated, and must still get the font in
    // that same frame.
    auto empty = app->world().spawn(Tr{keys[1]}, engine::ui::Text{});
    app->update();
    EXPECT_EQ(text_of(*app, empty), expected(Language::Ja, keys[1]));
    EXPECT_EQ(app->world().get<engine::ui::Text>(empty)->paragraph.spans[0].font, kJapanese);

    app->world().resource_mut<RequestedLanguage>()->language = Language::En;
    app->update();
    EXPECT_EQ(app->world().get<engine::ui::Text>(own)->paragraph.spans[0].font, kOwn);
    EXPECT_EQ(app->world().get<tovik::LatinFont>(own), nullptr);
    // This span was created under Japanese and never had a font of its own, so it goes back to the
    // default of a new span.
    EXPECT_EQ(app->world().get<engine::ui::Text>(empty)->paragraph.spans[0].font, engine::ui::TextSpan{}.font);
}

}  // namespace
