/*
 * Gives the application and sign-in states their printable names and registers both with the app,
 * the sign-in state hanging below the launcher state.
 */
#include "states/states.hpp"

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"

#include <cstdlib>

namespace tovik {

std::string_view state_name(AppState state) {
    switch (state) {
        case AppState::Loading: return "Loading";
        case AppState::Launcher: return "Launcher";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new state lacks a name.
    return "?";
}

std::string_view state_name(LoginState state) {
    switch (state) {
        case LoginState::EmailInput: return "EmailInput";
        case LoginState::AwaitingCode: return "AwaitingCode";
        case LoginState::CreatePassword: return "CreatePassword";
        case LoginState::ResetPassword: return "ResetPassword";
        case LoginState::LoggedIn: return "LoggedIn";
    }
    return "?";
}

void StatesPlugin::build(engine::App& app) {
    // Checked before any state is registered; a wrong plugin order ends the program at startup.
    if (!app.has_plugin<engine::StateSupportPlugin>()) {
        engine::log::error("StatesPlugin needs the framework's state support installed first");
        std::abort();
    }
    app.init_state<AppState>(AppState::Loading).add_sub_state<LoginState>(AppState::Launcher, LoginState::EmailInput);
}

}  // namespace tovik
