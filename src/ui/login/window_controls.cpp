/*
 * Turns interaction states into background colours. The three title bar buttons go through one
 * colour table and are repainted when their interaction changes, while the switch-account link and
 * its underline are checked on each run. Writes go through set_if_neq, so an unchanged colour does
 * not count as a change.
 */
#include "ui/login/window_controls.hpp"

namespace tovik::ui::login {

namespace eui = engine::ui;

eui::Color window_button_color(eui::Interaction interaction) {
    switch (interaction) {
        case eui::Interaction::Pressed: return eui::Color{1.0f, 1.0f, 1.0f, 0.15f};
        case eui::Interaction::Hovered: return eui::Color{1.0f, 1.0f, 1.0f, 0.10f};
        case eui::Interaction::None: return kTransparent;
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new state is left out of the switch.
    return kTransparent;
}

namespace {

// A template because the three queries differ in their filters and so in type.
template <class Buttons>
void paint_window_buttons(Buttons& buttons) {
    for (auto [interaction, background] : buttons)
        background.set_if_neq(eui::BackgroundColor{window_button_color(interaction)});
}

}  // namespace

// All three queries write BackgroundColor, and the Without filters keep their entities disjoint.
// Another button kind needs its own query, excluded from these.
void handle_window_button_hover(
    engine::Query<const eui::Interaction, eui::BackgroundColor, engine::With<screen::MinimizeButton>,
                  engine::Without<screen::CloseButton>, engine::Without<BackButton>,
                  engine::Changed<eui::Interaction>>
        minimise,
    engine::Query<const eui::Interaction, eui::BackgroundColor, engine::With<screen::CloseButton>,
                  engine::Without<screen::MinimizeButton>, engine::Without<BackButton>,
                  engine::Changed<eui::Interaction>>
        close,
    engine::Query<const eui::Interaction, eui::BackgroundColor, engine::With<BackButton>,
                  engine::Without<screen::MinimizeButton>, engine::Without<screen::CloseButton>,
                  engine::Changed<eui::Interaction>>
        back) {
    paint_window_buttons(minimise);
    paint_window_buttons(close);
    paint_window_buttons(back);
}

void handle_switch_account_hover(
    engine::Query<const eui::Interaction, eui::BackgroundColor, engine::With<SwitchAccountLink>> links,
    engine::Query<eui::BackgroundColor, engine::With<SwitchAccountUnderline>, engine::Without<SwitchAccountLink>>
        underlines,
    engine::Res<UiTheme> theme) {
    for (auto [interaction, background] : links) {
        background.set_if_neq(eui::BackgroundColor{kTransparent});
        // Hovered and pressed both show the line; only None hides it.
        const eui::Color line = interaction == eui::Interaction::None ? kTransparent : theme->text_secondary;
        for (auto underline : underlines) underline.set_if_neq(eui::BackgroundColor{line});
    }
}

}  // namespace tovik::ui::login
