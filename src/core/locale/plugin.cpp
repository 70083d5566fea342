#include "core/locale/plugin.hpp"

#include "core/fonts/cjk_font.hpp"
#include "core/fonts/cjk_font_system.hpp"
#include "core/locale/translate.hpp"

#include "engine/log/log.hpp"
#include "engine/ui/ui_plugin.hpp"

namespace tovik::locale {

void LocalePlugin::build(engine::App& app) {
    // A second table (another plug-in instance, or the uninstall mode first) is dropped: the
    // first one stays for the life of the process.
    (void)install_bundles(build_bundle_table(catalogues));

    std::optional<Language> stored = store ? load_language(*store) : std::nullopt;
    if (!stored) app.insert_resource(LanguageFirstRun{});
    Language language = stored.value_or(Language::En);
    set_active_language(language);
    app.insert_resource(ActiveTranslation{translation_epoch()});
    app.insert_resource(CurrentLanguage{language});
    app.insert_resource(LanguageStorage{store});
    // The Japanese font is not searched for yet; a record already present is kept.
    app.insert_resource_if_absent(CjkFont{});

    app.add_systems(engine::PreUpdate, engine::system(sync_active_language).when_inputs_change());
    // The font switch follows the re-translation: a text spawned empty gets its first span there, so
    // in the other order that text would keep its own font for good; and a language change shows in
    // one frame with the right texts in the right font.
    // Both before the interface's layout of the same frame: a text filled after it would be laid
    // out and drawn only once something else changes.
    // Both follow the language resource and the texts alone, so a frame that touches neither skips them.
    app.add_systems(engine::PostUpdate, engine::chain(refresh_translated_texts, apply_cjk_font)
                                            .when_inputs_change()
                                            .before(engine::ui::ui_layout_system));
}

void sync_active_language(engine::Res<CurrentLanguage> current, engine::ResMut<ActiveTranslation> active) {
    if (!current.is_changed() && !current.is_added()) return;
    set_active_language(current->language);
    active.set_if_neq(ActiveTranslation{translation_epoch()});
}

namespace {

void show(engine::Mut<engine::ui::Text>& text, std::string translated) {
    auto& spans = text->paragraph.spans;
    if (spans.empty()) spans.emplace_back();
    spans[0].text = std::move(translated);
}

}  // namespace

void refresh_translated_texts(engine::Res<CurrentLanguage> current, engine::ResMut<ActiveTranslation> active,
                              engine::Query<const Tr, engine::ui::Text> all_ui_texts,
                              engine::Query<const Tr, engine::ui::Text, engine::Changed<Tr>> changed_ui_texts) {
    if (current.is_changed() || current.is_added()) {
        // The pre-update copy has not seen a change made in update; this frame's texts must.
        set_active_language(current->language);
        active.set_if_neq(ActiveTranslation{translation_epoch()});
        for (auto [tr, text] : all_ui_texts) show(text, translate(tr.key));
        return;
    }
    for (auto [tr, text] : changed_ui_texts) show(text, translate(tr.key));
}

void apply_account_language(std::string_view code, engine::ResMut<CurrentLanguage>& current,
                            const LanguageStorage& storage) {
    auto language = parse_language_code(code);
    if (!language) {
        engine::log::warn("Unknown account language: {}", code);
        return;
    }
    current->language = *language;
    storage.save(*language);
}

}  // namespace tovik::locale
