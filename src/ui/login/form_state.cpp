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
    app.add_systems(engine::Update,
                    engine::systems(sync_email_to_form_data, sync_keep_login_to_form_data, handle_window_button_hover,
                                    hide_tooltip_on_input, update_submit_button_disabled,
                                    engine::system(paint_submit_button).after(update_submit_button_disabled).after(handle_button_hover),
                                    update_submit_button_loading, restore_submit_button_text,
                                    update_quick_access_button_loading, paint_quick_access_button,
                                    handle_code_timer_expired)
                        .in_set(LoginSystems::SignInFlow));
    app.add_systems(engine::Update, engine::systems(handle_switch_account_hover, handle_auth_mode_link,
                                                    sync_auth_mode_texts, refresh_email_placeholder)
                                        .in_set(LoginSystems::AccountAndOverlays));
    app.add_systems(engine::Update, engine::systems(sync_password_fields, limit_password_inputs,
                                                    sync_password_group_visibility, update_resend_link)
                                        .in_set(LoginSystems::LegalAndFocus));
}

}  // namespace tovik::ui::login
