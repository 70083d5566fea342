#include "core/fonts/cjk_font_system.hpp"

namespace tovik {

void apply_cjk_font(engine::Commands commands, engine::Res<locale::CurrentLanguage> current,
                    engine::ResMut<CjkFont> cjk, engine::ResMut<engine::ui::Fonts> fonts,
                    engine::Query<engine::Entity, engine::ui::Text, engine::Optional<const LatinFont>> texts,
                    engine::Query<engine::Entity, engine::Added<engine::ui::Text>> added) {
    const bool language_changed = current.is_changed() || current.is_added();
    std::optional<engine::ui::FontId> target;
    // No search is made unless the language is Japanese.
    // Searched once: the environment is read and the fonts written only by that first search.
    if (current->language == locale::Language::Ja)
        target = cjk.get().tried ? cjk.get().handle : load_cjk_font(*cjk, *fonts);
    // Nothing to visit: the walk over every text is skipped, not just each text in it.
    if (!language_changed && added.is_empty()) return;

    for (auto [entity, text, latin] : texts) {
        if (!language_changed && !text.is_added()) continue;
        const auto& spans = text.get().paragraph.spans;
        if (spans.empty()) continue;
        const engine::ui::FontId font = spans[0].font;
        if (target) {
            if (font == *target) continue;
            if (!latin) commands.entity(entity).insert(LatinFont{font});
            for (auto& span : text->paragraph.spans) span.font = *target;
        } else if (latin) {
            for (auto& span : text->paragraph.spans) span.font = latin->font;
            commands.entity(entity).remove<LatinFont>();
        }
    }
}

}  // namespace tovik
