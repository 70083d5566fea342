#pragma once
// Pointer feedback of the title bar's buttons and of the switch-account link.
#include "engine/app/system.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

// The minimise, close and back buttons share one look; each is written only when its interaction
// changes.
engine::ui::Color window_button_color(engine::ui::Interaction interaction);

void handle_window_button_hover(
    engine::Query<const engine::ui::Interaction, engine::ui::BackgroundColor, engine::With<screen::MinimizeButton>,
                  engine::Without<screen::CloseButton>, engine::Without<BackButton>,
                  engine::Changed<engine::ui::Interaction>>
        minimise,
    engine::Query<const engine::ui::Interaction, engine::ui::BackgroundColor, engine::With<screen::CloseButton>,
                  engine::Without<screen::MinimizeButton>, engine::Without<BackButton>,
                  engine::Changed<engine::ui::Interaction>>
        close,
    engine::Query<const engine::ui::Interaction, engine::ui::BackgroundColor, engine::With<BackButton>,
                  engine::Without<screen::MinimizeButton>, engine::Without<screen::CloseButton>,
                  engine::Changed<engine::ui::Interaction>>
        back);

// Written every frame: the link carries a LoginAction, so the submit-button systems paint its
// background too, and this puts it back to transparent.
void handle_switch_account_hover(
    engine::Query<const engine::ui::Interaction, engine::ui::BackgroundColor, engine::With<SwitchAccountLink>> links,
    engine::Query<engine::ui::BackgroundColor, engine::With<SwitchAccountUnderline>,
                  engine::Without<SwitchAccountLink>>
        underlines,
    engine::Res<UiTheme> theme);

}  // namespace tovik::ui::login
