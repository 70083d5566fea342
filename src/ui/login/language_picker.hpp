#pragma once
// The language picker: an overlay with one row per interface language. It opens from the login
// screen's language button, and by itself on the first start; a choice applies at once, is stored
// and closes it. It has no close button.
#include <optional>

#include "core/fonts/cjk_font.hpp"
#include "core/locale/plugin.hpp"
#include "engine/app/system.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/node.hpp"
#include "ui/theme.hpp"

namespace tovik::ui {

struct LanguagePickerModal {};
struct LanguageOption {
    locale::Language language = locale::Language::En;
};
struct LanguageButton {};

// Shown for the Japanese row when no Japanese font is available to write its native name.
inline constexpr const char* kJapaneseLatinName = "Nihongo (Japanese)";

void spawn_language_picker(engine::Commands& commands, const UiTheme& theme, locale::Language current,
                           std::optional<engine::ui::FontId> cjk_font);

using PickerModalQuery = engine::Query<engine::Entity, engine::With<LanguagePickerModal>>;

void handle_language_button(
    engine::Commands commands, engine::Res<UiTheme> theme, engine::Res<locale::CurrentLanguage> current,
    engine::ResMut<CjkFont> cjk, engine::ResMut<engine::ui::Fonts> fonts,
    engine::Query<const engine::ui::Interaction, engine::With<LanguageButton>, engine::Changed<engine::ui::Interaction>>
        buttons,
    PickerModalQuery modals);
void open_first_run_language_picker(engine::Commands commands, engine::Res<UiTheme> theme,
                                    engine::Res<locale::CurrentLanguage> current, engine::ResMut<CjkFont> cjk,
                                    engine::ResMut<engine::ui::Fonts> fonts,
                                    std::optional<engine::Res<locale::LanguageFirstRun>> first_run,
                                    PickerModalQuery modals);
void handle_language_picker(
    engine::Commands commands, engine::ResMut<locale::CurrentLanguage> current,
    engine::Res<locale::LanguageStorage> storage, std::optional<engine::Res<locale::LanguageFirstRun>> first_run,
    engine::Query<const engine::ui::Interaction, const LanguageOption, engine::Changed<engine::ui::Interaction>> rows,
    PickerModalQuery modals);
void handle_language_hover(engine::Res<UiTheme> theme, engine::Res<locale::CurrentLanguage> current,
                           engine::Query<const engine::ui::Interaction, engine::ui::BackgroundColor,
                                         engine::With<LanguageButton>, engine::Changed<engine::ui::Interaction>>
                               buttons,
                           engine::Query<const engine::ui::Interaction, const LanguageOption,
                                         engine::ui::BackgroundColor, engine::Changed<engine::ui::Interaction>>
                               rows);

}  // namespace tovik::ui
