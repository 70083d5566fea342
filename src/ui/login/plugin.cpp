#include "ui/login/plugin.hpp"

#include <string>
#include <utility>

#include "core/config/service_address.hpp"
#include "engine/app/state.hpp"
#include "states/states.hpp"
#include "ui/login/auth_answers.hpp"
#include "ui/login/close_prompt.hpp"
#include "ui/login/focus_and_code.hpp"
#include "ui/login/form_state.hpp"
#include "ui/login/form_switching.hpp"
#include "ui/login/game_panel.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/language_picker.hpp"
#include "ui/login/overlay_scrolling.hpp"
#include "ui/login/overlay_systems.hpp"
#include "ui/login/resources.hpp"
#include "ui/login/submit_systems.hpp"
#include "ui/login/tab_focus.hpp"
#include "ui/login/title_bar.hpp"

namespace tovik::ui::login {

void LoginPlugin::build(engine::App& app) {
    // Only when absent: a value put in place before the plug-in is kept.
    app.init_resource<LoginFormData>();
    app.init_resource<BackgroundImageLoader>();
    app.init_resource<SessionData>();
    app.init_resource<GameSessions>();
    app.init_resource<TermsScrollbarDragState>();
    if (!app.world().has_resource<TermsLoader>()) {
        TermsLoader loader;
        loader.ca_file = std::string(core::service_ca_file());
        app.insert_resource(std::move(loader));
    }
    app.init_resource<PenaltyScrollbarDragState>();
    app.init_resource<ResendCooldown>();

    // Group 1: which session the launcher starts with.
    app.add_systems(engine::OnEnter(AppState::Loading), setup_initial_load);
    // Group 2: the screen, then (its commands applied) the first-run language picker over it.
    app.add_systems(engine::OnEnter(AppState::Launcher),
                    engine::chain(spawn_login_screen, open_first_run_language_picker));
    // Group 4.
    app.add_systems(engine::OnExit(AppState::Launcher), cleanup_login_screen);
    // Groups 5 to 10: what the sidebar shows in each sign-in state.
    app.add_systems(engine::OnEnter(LoginState::AwaitingCode), switch_to_code_form);
    app.add_systems(engine::OnEnter(LoginState::EmailInput), switch_to_email_form);
    app.add_systems(engine::OnEnter(LoginState::CreatePassword), switch_to_create_password_form);
    app.add_systems(engine::OnEnter(LoginState::ResetPassword), switch_to_reset_password_form);

    // Groups 3 and 11 to 14, every frame in the launcher state.
    for (LoginSystems group : {LoginSystems::BundleVersion, LoginSystems::CodeBoxes, LoginSystems::SignInFlow,
                               LoginSystems::AccountAndOverlays, LoginSystems::LegalAndFocus})
        app.configure_sets(engine::Update, engine::set(group).run_if(engine::in_state(AppState::Launcher)));
    // The keyboard focus step (its own set, registered with the focus systems below) comes before
    // every button handler, so a key press is seen once, in a fixed place of the frame.
    app.configure_sets(engine::Update, engine::set(tab_focus::TabNavigation{})
                                           .before(LoginSystems::CodeBoxes)
                                           .before(LoginSystems::SignInFlow)
                                           .before(LoginSystems::AccountAndOverlays)
                                           .before(LoginSystems::LegalAndFocus));

    app.add_systems(engine::Update,
                    engine::systems(handle_title_bar_drag, handle_minimize_button, close_prompt::handle_close_button,
                                    close_prompt::handle_close_prompt_buttons, close_prompt::handle_close_prompt_hover)
                        .when_inputs_change()
                        .in_set(LoginSystems::SignInFlow));
    app.add_systems(engine::Update,
                    engine::systems(handle_language_button, handle_language_picker, handle_language_hover)
                        .when_inputs_change()
                        .in_set(LoginSystems::AccountAndOverlays));
    add_focus_and_code_systems(app);
    add_overlay_systems(app);
    add_form_state_systems(app);
    add_overlay_scrolling_systems(app);
    add_answer_systems(app);
    add_submit_systems(app);
    add_game_panel_systems(app);
}

}  // namespace tovik::ui::login
