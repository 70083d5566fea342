/*
 * Adds to the app the systems for keyboard focus and the code boxes, the validation tooltip, which
 * runs in the Launcher state when its inputs change, and the switch to the account panel on
 * entering LoggedIn.
 */
#include "ui/login/focus_and_code.hpp"

#include "engine/app/state.hpp"
#include "states/states.hpp"
#include "ui/login/account_panel.hpp"
#include "ui/login/code_input.hpp"
#include "ui/login/plugin.hpp"
#include "ui/login/tab_focus.hpp"
#include "ui/login/validation_tooltip.hpp"

namespace tovik::ui::login {

void add_focus_and_code_systems(engine::App& app) {
    tab_focus::add_tab_focus_systems(app);
    add_code_box_systems(app);
    app.add_systems(engine::Update, engine::system(update_validation_tooltip)
                                        .when_inputs_change()
                                        .in_set(LoginSystems::SignInFlow)
                                        .run_if(engine::in_state(AppState::Launcher)));
    app.add_systems(engine::OnEnter(LoginState::LoggedIn), switch_to_account_panel);
}

}  // namespace tovik::ui::login
