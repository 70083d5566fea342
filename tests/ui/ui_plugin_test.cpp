/*
 * Runs the launcher's interface plug-in in an app without a window and checks the theme, the
 * switch of texts and fonts with the language, and the language picker. LauncherUi builds the app;
 * a test then changes a resource or writes Interaction, runs update() and reads the components
 * back. The world holds the interface state, while the language store is shared with the locale
 * plug-in so that a test can see what was saved. Systems react only inside update(), so the number
 * of frames between an action and its check is part of what is tested.
 */
#include "ui/ui_plugin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/fonts/cjk_font_system.hpp"
#include "core/locale/translate.hpp"
#include "engine/window/clipboard.hpp"
#include "engine/window/fake/clipboard.hpp"
#include "engine/window/input.hpp"
#include "ui/login/language_picker.hpp"
#include "ui/theme.hpp"

namespace tovik::ui {
namespace {

namespace eui = engine::ui;
using engine::Entity;
using locale::Language;

// In-memory store that keeps reading and writing apart: set_language() appends to writes but
// leaves stored as it was. A test can therefore tell that a choice was saved, yet a later
// get_language() still returns the starting value.
class FakeLanguageStore final : public locale::LanguageStore {
public:
    // An empty value means no language was ever saved, the condition under which the picker opens
    // by itself.
    std::optional<Value> stored;
    std::vector<std::string> writes;
    std::optional<Value> get_language() override { return stored; }
    // The empty result reports success. The code is copied into a string because the view need not
    // outlive the call.
    base::Result<void, std::string> set_language(std::string_view code) override {
        writes.emplace_back(code);
        return {};
    }
};

// Looks at one fixed path, so a copy of the font installed elsewhere counts as absent and the
// checks that depend on it are left out.
bool cjk_font_installed() { return std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"); }

// The launcher's interface plug-ins over the localisation plug-in, without window or layout:
// tests stand in for picking by writing Interaction.
struct LauncherUi {
    engine::App app;
    // Held here as well as in the plug-in, so that writes can be read after the plug-in has taken
    // its share.
    std::shared_ptr<FakeLanguageStore> store = std::make_shared<FakeLanguageStore>();

    explicit LauncherUi(std::optional<std::string> stored = std::nullopt) {
        // The saved language is filled in before the locale plug-in is added, so it is in place
        // whenever the plug-in first reads it.
        if (stored) store->stored = locale::LanguageStore::Value{locale::LanguageStore::Value::Type::text, *stored};
        app.add_plugin(engine::TimePlugin{});
        app.init_resource<engine::ButtonInput<engine::KeyCode>>();
        app.add_event<engine::KeyboardInput>();
        app.insert_non_send_resource(engine::SystemClipboard{std::make_shared<engine::FakeClipboard>()});
        app.init_resource<eui::Fonts>();
        app.init_resource<eui::Images>();
        // Points at the assets in the source tree, so the theme is built from the real fonts and
        // logo.
        app.insert_resource(AssetFolder{std::string(TOVIK_SOURCE_DIR) + "/assets"});
        locale::LocalePlugin locale_plugin;
        locale_plugin.store = store;
        app.add_plugin(std::move(locale_plugin));
        app.add_plugin(LauncherUiPlugin{});
        // The login screen's plug-in registers these; here they run every frame.
        app.add_systems(engine::Update, open_first_run_language_picker, handle_language_button, handle_language_picker,
                        handle_language_hover);
    }
    engine::World& world() { return app.world(); }
    // Dereferences the resource without a check, so the theme must already exist when this is
    // called.
    const UiTheme& theme() { return *world().resource<UiTheme>(); }
    std::size_t modals() { return engine::Query<Entity, engine::With<LanguagePickerModal>>(world()).count(); }
    // Searches the rows that exist now, so the picker must be open. With no matching row it
    // returns a default Entity, which the other helpers do not check for.
    Entity row(Language language) {
        for (auto [e, option] : engine::Query<Entity, const LanguageOption>(world()))
            if (option.language == language) return e;
        return {};
    }
    // Relies on the row's layout: the name must be the first child and its first text span.
    // Putting an icon in front of it would break this helper.
    const eui::TextSpan& label(Entity row) {
        return world().get<eui::Text>((*world().get<engine::Children>(row))[0])->paragraph.spans[0];
    }
    // Acts as one full click: Pressed is visible for exactly one update, then goes back to None so
    // that the next frame does not start with the button still down. The component is looked up
    // again after the update because the press may have despawned the entity.
    void press(Entity e) {
        *world().get_mut<eui::Interaction>(e) = eui::Interaction::Pressed;
        app.update();
        if (auto* i = world().get_mut<eui::Interaction>(e)) *i = eui::Interaction::None;  // gone when it closed
    }
    // Finds the title by its translation key rather than by entity, and gives an empty string
    // while no such text exists.
    std::string title() {
        for (auto [tr, text] : engine::Query<const locale::Tr, const eui::Text>(world()))
            if (tr.key == "language-picker-title") return text.paragraph.spans[0].text;
        return "";
    }
};

TEST(ThemePlugin, theme_with_fonts_and_logo_exists_in_the_first_update) {
    LauncherUi ui(std::string("en"));
    // Guards against a false pass: if the system below never ran, none of its expectations would
    // be checked.
    bool seen = false;
    ui.app.add_systems(engine::Update, [&seen](engine::Res<UiTheme> theme) {
        seen = true;
        EXPECT_NE(theme->font_regular, kMissingFont);
        EXPECT_NE(theme->font_title, kMissingFont);
        EXPECT_TRUE(theme->logo.valid());
        EXPECT_EQ(theme->accent, hex_color(0xE0AA2E));
        EXPECT_FLOAT_EQ(theme->sidebar_width, 355.0f);
    });
    ui.app.update();
    EXPECT_TRUE(seen);
}

TEST(LanguageChange, every_tr_text_and_its_font_switch_at_the_end_of_the_same_frame) {
    if (!cjk_font_installed()) GTEST_SKIP() << "fonts-noto-cjk is not installed";
    LauncherUi ui(std::string("en"));
    ui.app.update();
    // Copied before any switch, as the font that texts must leave under Japanese and return to
    // under English.
    const eui::FontId regular = ui.theme().font_regular;
    std::vector<Entity> texts;
    for (const char* key : {"language-picker-title", "common-cancel"})
        texts.push_back(ui.world().spawn(eui::Node{}, eui::Text("", regular, 16), locale::Tr{key}));
    ui.app.update();
    EXPECT_EQ(ui.world().get<eui::Text>(texts[0])->paragraph.spans[0].text, "Language");

    // The language changes in the middle of a frame, from inside Update. The local counter limits
    // this to the system's first run; without it, each later frame would set Japanese again and
    // defeat the switch back to English below.
    ui.app.add_systems(engine::Update, [](engine::ResMut<locale::CurrentLanguage> current, engine::Local<int> frame) {
        if (++*frame == 1) current->language = Language::Ja;
    });
    // Only one update lies between the change and the checks, so text and font must both follow in
    // the frame that made the change.
    ui.app.update();
    const auto cjk = ui.world().resource<CjkFont>()->handle;
    ASSERT_TRUE(cjk.has_value());
    EXPECT_EQ(ui.world().get<eui::Text>(texts[0])->paragraph.spans[0].text, "言語");
    for (Entity t : texts) {
        EXPECT_EQ(ui.world().get<eui::Text>(t)->paragraph.spans[0].font, *cjk);
        // LatinFont remembers the font a text had before the switch. It must exist while the
        // Japanese font is in use and be gone once the old font is restored.
        ASSERT_NE(ui.world().get<LatinFont>(t), nullptr);
        EXPECT_EQ(ui.world().get<LatinFont>(t)->font, regular);
    }
    // A text spawned while Japanese is active is switched in its first frame.
    const Entity late = ui.world().spawn(eui::Node{}, eui::Text("x", regular, 16));
    // This text has no Tr component, which shows that the font switch also covers texts that are
    // not translated.
    ui.app.update();
    EXPECT_EQ(ui.world().get<eui::Text>(late)->paragraph.spans[0].font, *cjk);

    ui.world().resource_mut<locale::CurrentLanguage>()->language = Language::En;
    ui.app.update();
    for (Entity t : {texts[0], texts[1], late}) {
        EXPECT_EQ(ui.world().get<eui::Text>(t)->paragraph.spans[0].font, regular);
        EXPECT_EQ(ui.world().get<LatinFont>(t), nullptr);
    }
    // Back to Japanese: the kept font again, without a second search.
    engine::log::Capture log;
    ui.world().resource_mut<locale::CurrentLanguage>()->language = Language::Ja;
    ui.app.update();
    EXPECT_EQ(ui.world().resource<CjkFont>()->handle, cjk);
    EXPECT_EQ(ui.world().get<eui::Text>(texts[1])->paragraph.spans[0].font, *cjk);
    EXPECT_TRUE(log.lines().empty());
}

TEST(LanguagePicker, opens_on_first_run_and_a_choice_of_english_is_stored) {
    LauncherUi ui;  // nothing stored
    ui.app.update();
    ASSERT_EQ(ui.modals(), 1u);
    ui.app.update();  // the title is translated in the frame after its spawn
    EXPECT_EQ(ui.title(), "Language");
    const Entity en = ui.row(Language::En);
    // With nothing saved, English counts as the current language, so its row carries the
    // highlight: a tinted background, a full accent border and the brighter label.
    EXPECT_EQ(ui.world().get<eui::BackgroundColor>(en)->color, with_alpha(ui.theme().accent, 0.18f));
    EXPECT_EQ(ui.world().get<eui::BorderColor>(en)->color, ui.theme().accent);
    EXPECT_EQ(ui.label(en).color, ui.theme().text);
    EXPECT_EQ(ui.label(ui.row(Language::Fr)).color, ui.theme().text_secondary);
    if (cjk_font_installed()) {
        EXPECT_EQ(ui.label(ui.row(Language::Ja)).text, "日本語");
    }

    // English is already current, yet on a first run the press must still be stored. Opened from
    // the button, the same kind of press stores nothing.
    ui.press(en);
    EXPECT_EQ(ui.store->writes, std::vector<std::string>{"en"});
    EXPECT_EQ(ui.modals(), 0u);
    EXPECT_EQ(ui.world().resource<locale::LanguageFirstRun>(), nullptr);
    // The fake's stored value is still empty here, so this extra frame shows that the picker stays
    // closed without relying on a fresh read of the store.
    ui.app.update();
    EXPECT_EQ(ui.modals(), 0u);
}

TEST(LanguagePicker, button_opens_one_overlay_and_the_current_row_closes_it_without_storing) {
    LauncherUi ui(std::string("fr"));
    ui.app.update();
    EXPECT_EQ(ui.modals(), 0u);
    const Entity b1 = ui.world().spawn(eui::Node{}, eui::Button{}, LanguageButton{}, eui::Interaction::None,
                                       eui::BackgroundColor{kTransparent});
    const Entity b2 = ui.world().spawn(eui::Node{}, eui::Button{}, LanguageButton{}, eui::Interaction::None,
                                       eui::BackgroundColor{kTransparent});
    *ui.world().get_mut<eui::Interaction>(b1) = eui::Interaction::Pressed;
    *ui.world().get_mut<eui::Interaction>(b2) = eui::Interaction::Pressed;
    // Both buttons are pressed in the same frame, so the second press is handled when no earlier
    // frame has shown an open picker. Still only one may appear.
    ui.app.update();
    EXPECT_EQ(ui.modals(), 1u);
    EXPECT_EQ(ui.world().get<eui::BackgroundColor>(b1)->color, (eui::Color{1, 1, 1, 0.15f}));
    ui.press(b1);  // while open the button does nothing
    EXPECT_EQ(ui.modals(), 1u);

    // Hover: another row lightens, the current row keeps its highlight.
    const Entity nl = ui.row(Language::Nl), fr = ui.row(Language::Fr);
    *ui.world().get_mut<eui::Interaction>(nl) = eui::Interaction::Hovered;
    *ui.world().get_mut<eui::Interaction>(fr) = eui::Interaction::Hovered;
    ui.app.update();
    EXPECT_EQ(ui.world().get<eui::BackgroundColor>(nl)->color, (eui::Color{1, 1, 1, 0.08f}));
    EXPECT_EQ(ui.world().get<eui::BackgroundColor>(fr)->color, with_alpha(ui.theme().accent, 0.18f));

    // The second button was never set back from Pressed, so the count of zero also shows that a
    // button left down does not reopen the picker as it closes.
    ui.press(fr);
    EXPECT_EQ(ui.modals(), 0u);
    EXPECT_TRUE(ui.store->writes.empty());
}

TEST(LanguagePicker, choosing_japanese_applies_at_once_and_the_next_picker_is_titled_in_japanese) {
    LauncherUi ui(std::string("en"));
    ui.app.update();
    const Entity button = ui.world().spawn(eui::Node{}, eui::Button{}, LanguageButton{}, eui::Interaction::None,
                                           eui::BackgroundColor{kTransparent});
    ui.press(button);
    ui.press(ui.row(Language::Ja));
    EXPECT_EQ(ui.world().resource<locale::CurrentLanguage>()->language, Language::Ja);
    EXPECT_EQ(ui.store->writes, std::vector<std::string>{"ja"});
    EXPECT_EQ(ui.modals(), 0u);
    // Opens a new picker, since the first was closed by the choice. Only the title's string is
    // compared, not its font, so the test also holds on a machine without the Japanese font.
    ui.press(button);
    ui.app.update();
    EXPECT_EQ(ui.title(), "言語");
}

TEST(LanguagePicker, without_a_japanese_font_the_sixth_row_is_written_in_latin_letters) {
    LauncherUi ui(std::string("en"));
    // Inserted before the first update, so the outcome is the same whether or not the machine has
    // the font.
    ui.world().insert_resource(CjkFont{std::nullopt, true});  // searched already, nothing found
    ui.app.update();
    const Entity button = ui.world().spawn(eui::Node{}, eui::Button{}, LanguageButton{}, eui::Interaction::None,
                                           eui::BackgroundColor{kTransparent});
    ui.press(button);
    EXPECT_EQ(ui.label(ui.row(Language::Ja)).text, kJapaneseLatinName);
    EXPECT_EQ(ui.label(ui.row(Language::Ja)).font, ui.theme().font_regular);
}

}  // namespace
}  // namespace tovik::ui
