/*
 * Sets up the resources of the sign-in forms and schedules the systems that react to them. Those
 * systems meet in shared data: the widgets' input is copied into the form data, and the systems
 * that show it run because that data changed. Everything added to Update here is registered with
 * when_inputs_change, so it is skipped while its inputs rest; each of the three groups belongs to
 * its own LoginSystems set. Entering a form with a code starts the resend wait.
 */
#include "ui/login/form_state.hpp"

#include "engine/app/state.hpp"
#include "states/states.hpp"
#include "ui/login/button_states.hpp"
#include "ui/login/code_timer.hpp"
#include "ui/login/form_sync.hpp"
#include "ui/login/plugin.hpp"
#include "ui/login/timings.hpp"
#include "ui/login/window_controls.hpp"
#include "ui/widgets/buttons.hpp"

namespace tovik::ui::login {

void add_form_state_systems(engine::App& app) {
    app.init_resource<LoginTimings>();

    // Each entry of a form with a code restarts the resend wait: two instances of one system.
    app.add_systems(engine::OnEnter(LoginState::AwaitingCode), start_resend_cooldown);
    app.add_systems(engine::OnEnter(LoginState::ResetPassword), start_resend_cooldown);

    // The colour is painted once the check has run, from what it found and the request's state,
    // and after the widgets' hover colour, so a frame that does both ends with the form's look.
    app.init_resource<SubmitButtonDisabled>();
    // Only paint_submit_button has a stated order here. Without the first `after` it could paint
    // from the previous check's result; without the second the hover colour could cover the
    // disabled look.
    app.add_systems(engine::Update,
                    engine::systems(engine::system(sync_email_to_form_data).when_inputs_change(),
                                    engine::system(sync_keep_login_to_form_data).when_inputs_change(),
                                    engine::system(handle_window_button_hover).when_inputs_change(),
                                    engine::system(hide_tooltip_on_input).when_inputs_change(),
                                    engine::system(update_submit_button_disabled).when_inputs_change(),
                                    engine::system(paint_submit_button)
                                        .after(update_submit_button_disabled)
                                        .after(handle_button_hover)
                                        .when_inputs_change(),
                                    engine::system(update_submit_button_loading).when_inputs_change(),
                                    engine::system(restore_submit_button_text).when_inputs_change(),
                                    engine::system(update_quick_access_button_loading).when_inputs_change(),
                                    engine::system(paint_quick_access_button).when_inputs_change(),
                                    engine::system(handle_code_timer_expired).when_inputs_change())
                        .in_set(LoginSystems::SignInFlow));
    // handle_auth_mode_link flips register_mode in the form data, which sync_auth_mode_texts
    // reads, so a press on the link reaches the title and the link's own text through that change.
    app.add_systems(engine::Update, engine::systems(engine::system(handle_switch_account_hover).when_inputs_change(),
                                                    engine::system(handle_auth_mode_link).when_inputs_change(),
                                                    engine::system(sync_auth_mode_texts).when_inputs_change(),
                                                    engine::system(refresh_email_placeholder).when_inputs_change())
                                        .in_set(LoginSystems::AccountAndOverlays));
    // The same flip reaches sync_password_group_visibility, which hides the password group in
    // sign-up mode. limit_password_inputs acts on password boxes just added, so each rebuilt form
    // gets its length limit again.
    app.add_systems(engine::Update, engine::systems(engine::system(sync_password_fields).when_inputs_change(),
                                                    engine::system(limit_password_inputs).when_inputs_change(),
                                                    engine::system(sync_password_group_visibility).when_inputs_change(),
                                                    engine::system(update_resend_link).when_inputs_change())
                                        .in_set(LoginSystems::LegalAndFocus));
}

}  // namespace tovik::ui::login
