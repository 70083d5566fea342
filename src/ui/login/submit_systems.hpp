#pragma once
// The systems that turn the player's presses into the sign-in flow's requests: the action buttons
// of the forms, Enter in a form's field, the resend and forgot-password links, and the two buttons
// of the terms overlay.
//
// While a request of the form is in flight (`loading`) the submits are ignored, except while the
// connection waits to repeat a request that found the server unreachable: a new submit then
// replaces the one it holds.
#include "core/config/resources.hpp"
#include "engine/app/alarm.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/event.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "networking/client.hpp"
#include "states/states.hpp"
#include "ui/components.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace tovik::ui::login {

using PressedLoginButtons = engine::Query<const engine::ui::Interaction, const LoginAction, engine::With<UiButton>,
                                          engine::Changed<engine::ui::Interaction>>;
using CodeFirstBoxes = engine::Query<const TextInput, const CodeInputFirst>;
using CodeSecondBoxes = engine::Query<const TextInput, const CodeInputSecond>;
using TermsModals = engine::Query<engine::Entity, engine::With<TermsModal>>;

// Submits of the e-mail, code, create-password and reset-password forms, Back and quick access.
// A refused submit ends the run: the other presses of that frame are dropped.
void handle_login_button_clicks(engine::Commands commands, engine::Res<UiTheme> theme, TermsModals terms_modals,
                                PressedLoginButtons buttons, engine::ResMut<LoginFormData> form,
                                engine::ResMut<SessionData> session, engine::Res<networking::NetworkClient> client,
                                engine::Res<core::ServerConfig> server,
                                engine::ResMut<engine::NextState<LoginState>> next_state, CodeFirstBoxes first,
                                CodeSecondBoxes second);

// Enter in a field of the current form submits it as its button would. At most one Enter a run:
// a second Enter of the same frame waits for the next run.
void handle_enter_submit(
    engine::Commands commands, engine::Res<UiTheme> theme, TermsModals terms_modals,
    engine::EventReader<engine::KeyboardInput> keys, engine::Res<engine::State<LoginState>> state,
    engine::ResMut<LoginFormData> form, engine::Res<networking::NetworkClient> client,
    engine::Res<core::ServerConfig> server,
    engine::Query<const TextInput, engine::With<screen::EmailInput>, engine::With<InputFocused>> focused_email,
    engine::Query<engine::Entity, engine::Or<engine::With<PasswordInput>, engine::With<PasswordConfirmInput>>,
                  engine::With<InputFocused>>
        focused_password,
    engine::Query<engine::Entity, engine::Or<engine::With<CodeInputFirst>, engine::With<CodeInputSecond>>,
                  engine::With<InputFocused>>
        focused_code,
    CodeFirstBoxes first, CodeSecondBoxes second);

// Asks for a new code once the cooldown has passed: the sign-in code again, the registration step
// again in sign-up mode, or the reset code on the reset-password form.
void handle_resend_click(
    engine::Query<const engine::ui::Interaction, engine::With<ResendCodeLink>, engine::Changed<engine::ui::Interaction>>
        links,
    engine::TimeAlarm time, engine::Res<ResendCooldown> cooldown, engine::Res<engine::State<LoginState>> state,
    engine::ResMut<LoginFormData> form, engine::Res<networking::NetworkClient> client,
    engine::Res<core::ServerConfig> server);

// Asks for a password-reset code for the typed e-mail.
void handle_forgot_password_click(engine::Query<const engine::ui::Interaction, engine::With<ForgotPasswordLink>,
                                                engine::Changed<engine::ui::Interaction>>
                                      links,
                                  engine::ResMut<LoginFormData> form, engine::Res<networking::NetworkClient> client,
                                  engine::Res<core::ServerConfig> server);

// Cancel closes the terms overlay; register (with the terms accepted) closes it and starts the
// registration.
void handle_terms_buttons(PressedLoginButtons buttons, engine::Commands commands, TermsModals terms_modals,
                          engine::Query<const CheckboxState, engine::With<TermsAcceptCheckbox>> accept_boxes,
                          engine::ResMut<LoginFormData> form, engine::Res<networking::NetworkClient> client,
                          engine::Res<core::ServerConfig> server);

// The five systems, each in its group of the login plug-in.
void add_submit_systems(engine::App& app);

}  // namespace tovik::ui::login
