/*
 * Shows a modal list of languages and applies the row the user presses. The picker opens from a
 * press on the language button or from the first-run mark, and both ways check that no modal is
 * present and fetch the CJK font before queueing the same overlay. Each row carries its language
 * as a LanguageOption, which the press handler writes to the current language and to storage
 * before it drops the first-run mark and despawns the modal. The hover system repaints the button
 * and the rows, and must use the same highlight as the spawn code.
 */
#include "ui/login/language_picker.hpp"

#include "ui/widgets/overlay.hpp"

namespace tovik::ui {

namespace eui = engine::ui;
using locale::Language;

// `current` only decides which row is drawn highlighted at spawn time. An empty `cjk_font` is
// allowed and changes only the Japanese row.
void spawn_language_picker(engine::Commands& commands, const UiTheme& theme, Language current,
                           std::optional<eui::FontId> cjk_font) {
    eui::Node header;
    header.style.flex_direction = eui::FlexDirection::Row;
    header.style.width = eui::percent(100);
    header.style.padding = eui::Edges{theme.spacing_lg, theme.spacing_lg, theme.spacing_md, theme.spacing_md};
    header.style.border = eui::Edges{0, 0, 0, 1};

    eui::Node list;
    list.style.flex_direction = eui::FlexDirection::Column;
    list.style.width = eui::percent(100);
    list.style.padding = eui::Edges::all(theme.spacing_md);
    list.style.row_gap = theme.spacing_sm;

    // The dimmed layer takes the pointer, so the login screen below cannot be pressed through it.
    spawn_overlay_root(commands, eui::ZIndex{eui::ZIndex::Kind::Local, 150}, LanguagePickerModal{},
                       eui::Interaction::None, eui::Button{})
        .with_children([&](engine::ChildBuilder& r) {
            spawn_overlay_card(r, theme, 360).with_children([&](engine::ChildBuilder& p) {
                p.spawn(std::move(header), eui::BorderColor{theme.border}).with_children([&](engine::ChildBuilder& h) {
                    h.spawn(eui::Node{}, eui::Text("", theme.font_semibold, theme.font_size_lg, theme.text),
                            locale::Tr{"language-picker-title"});
                });
                // `header` and `list` are locals captured by reference and moved from inside the
                // callbacks, so the callbacks must run before this function returns, and only once
                // each.
                p.spawn(std::move(list)).with_children([&](engine::ChildBuilder& l) {
                    for (Language language : locale::all_languages) {
                        const bool is_current = language == current;
                        eui::Node row;
                        row.style.flex_direction = eui::FlexDirection::Row;
                        row.style.width = eui::percent(100);
                        row.style.height = eui::px(44);
                        row.style.padding = eui::Edges{theme.spacing_md, theme.spacing_md, 0, 0};
                        // Every row gets the border width and only its colour varies, so the
                        // highlighted row is laid out like the others.
                        row.style.border = eui::Edges::all(1);
                        row.style.align_items = eui::AlignItems::Center;
                        std::string label(locale::native_name(language));
                        eui::FontId font = theme.font_regular;
                        // Only this row changes font. Without a CJK font it keeps the regular one
                        // and shows the Latin name instead of the native one.
                        if (language == Language::Ja) {
                            if (cjk_font)
                                font = *cjk_font;
                            else
                                label = kJapaneseLatinName;
                        }
                        l.spawn(std::move(row), eui::Button{}, eui::Interaction::None, LanguageOption{language},
                                eui::BorderRadius::all(theme.radius),
                                eui::BackgroundColor{is_current ? with_alpha(theme.accent, 0.18f) : kTransparent},
                                eui::BorderColor{is_current ? theme.accent : kTransparent})
                            .with_children([&](engine::ChildBuilder& row_children) {
                                row_children.spawn(eui::Node{},
                                                   eui::Text(std::move(label), font, theme.font_size_md,
                                                             is_current ? theme.text : theme.text_secondary));
                            });
                    }
                });
            });
        });
}

// The Changed filter lets a press through when the interaction changes, so a button held down does
// not ask for a new picker each frame.
void handle_language_button(
    engine::Commands commands, engine::Res<UiTheme> theme, engine::Res<locale::CurrentLanguage> current,
    engine::ResMut<CjkFont> cjk, engine::ResMut<eui::Fonts> fonts,
    engine::Query<const eui::Interaction, engine::With<LanguageButton>, engine::Changed<eui::Interaction>> buttons,
    PickerModalQuery modals) {
    // The modal spawned here exists only after the commands are applied: count it ourselves so
    // two presses in one frame still open one overlay.
    bool open = !modals.is_empty();
    for (const eui::Interaction interaction : buttons) {
        if (interaction != eui::Interaction::Pressed || open) continue;
        // Reached only for the press that really opens the picker; other frames never ask for the
        // font.
        const auto font = load_cjk_font(*cjk, *fonts);
        spawn_language_picker(commands, *theme, current->language, font);
        open = true;
    }
}

// The first-run mark is left in place here and goes away only when a row is pressed. Until then
// the modal check is what stops a further run from opening a second overlay.
void open_first_run_language_picker(engine::Commands commands, engine::Res<UiTheme> theme,
                                    engine::Res<locale::CurrentLanguage> current, engine::ResMut<CjkFont> cjk,
                                    engine::ResMut<eui::Fonts> fonts,
                                    std::optional<engine::Res<locale::LanguageFirstRun>> first_run,
                                    PickerModalQuery modals) {
    if (!first_run || !modals.is_empty()) return;
    const auto font = load_cjk_font(*cjk, *fonts);
    spawn_language_picker(commands, *theme, current->language, font);
}

// Presses are handled in query order without stopping at the first, so if two rows report a press
// in one frame, the later one wins.
void handle_language_picker(
    engine::Commands commands, engine::ResMut<locale::CurrentLanguage> current,
    engine::Res<locale::LanguageStorage> storage, std::optional<engine::Res<locale::LanguageFirstRun>> first_run,
    engine::Query<const eui::Interaction, const LanguageOption, engine::Changed<eui::Interaction>> rows,
    PickerModalQuery modals) {
    if (modals.is_empty()) return;
    bool chosen = false;
    for (auto [interaction, option] : rows) {
        if (interaction != eui::Interaction::Pressed) continue;
        chosen = true;
        // On the first run even the language already in use is saved, so accepting the preselected
        // row still records a choice. Later, pressing the current row writes nothing and just
        // closes the picker.
        if (first_run || option.language != current.get().language) {
            current->language = option.language;
            storage->save(option.language);
        }
        // Needed even when the language stays the same: with the mark still there,
        // open_first_run_language_picker could open the picker again once the modal is gone.
        commands.remove_resource<locale::LanguageFirstRun>();
    }
    // Hover changes also pass the Changed filter; without this check the picker would close before
    // anything was pressed.
    if (!chosen) return;
    for (engine::Entity modal : modals) commands.entity(modal).despawn();
}

void handle_language_hover(
    engine::Res<UiTheme> theme, engine::Res<locale::CurrentLanguage> current,
    engine::Query<const eui::Interaction, eui::BackgroundColor, engine::With<LanguageButton>,
                  engine::Changed<eui::Interaction>>
        buttons,
    engine::Query<const eui::Interaction, const LanguageOption, eui::BackgroundColor, engine::Changed<eui::Interaction>>
        rows) {
    for (auto [interaction, background] : buttons) {
        eui::Color fill = kTransparent;
        switch (interaction) {
            case eui::Interaction::Pressed: fill = {1, 1, 1, 0.15f}; break;
            case eui::Interaction::Hovered: fill = {1, 1, 1, 0.10f}; break;
            case eui::Interaction::None: break;
        }
        background.set_if_neq(eui::BackgroundColor{fill});
    }
    // Hovered and pressed rows look alike.
    for (auto [interaction, option, background] : rows) {
        eui::Color fill = interaction == eui::Interaction::None ? kTransparent : eui::Color{1, 1, 1, 0.08f};
        // Comes last so that it overrides the hover fill: the current row keeps the 0.18 accent it
        // was spawned with, whether the pointer enters or leaves.
        if (option.language == current->language) fill = with_alpha(theme->accent, 0.18f);
        background.set_if_neq(eui::BackgroundColor{fill});
    }
}

}  // namespace tovik::ui
