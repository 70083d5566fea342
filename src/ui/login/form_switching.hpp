#pragma once
// What the sidebar shows in each sign-in state: the entry systems of the e-mail, code,
// reset-password and create-password states. Each runs once per entry and changes the tree
// through deferred commands, so the new form exists for the update systems of the same frame.
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "ui/login/forms.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

// Hides the back button; rebuilds the sign-in form only where another form or no form is shown.
// A sign-in form already in place keeps its typed values and focus; quick access stays while a
// refresh token is held.
void switch_to_email_form(engine::Commands commands, engine::Res<UiTheme> theme, engine::Res<SessionData> session,
                          FormContainers containers,
                          engine::Query<engine::Entity, engine::With<CodeInputFirst>> code_boxes,
                          engine::Query<engine::Entity, engine::With<CodeBoxRow>> code_rows,
                          engine::Query<engine::Entity, engine::With<PasswordConfirmInput>> confirm_inputs,
                          engine::Query<engine::Entity, engine::With<QuickAccessButton>> quick_access,
                          engine::Query<engine::Entity, engine::With<screen::SidebarContentWrapper>> wrappers,
                          BackButtons back_buttons);

void switch_to_code_form(engine::Commands commands, engine::Res<UiTheme> theme, FormContainers containers,
                         BackButtons back_buttons);
void switch_to_reset_password_form(engine::Commands commands, engine::Res<UiTheme> theme, FormContainers containers,
                                   BackButtons back_buttons);
void switch_to_create_password_form(engine::Commands commands, engine::Res<UiTheme> theme, FormContainers containers,
                                    BackButtons back_buttons);

}  // namespace tovik::ui::login
