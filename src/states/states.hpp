#pragma once
// The application state and the sign-in sub-state.
#include "engine/app/plugin.hpp"

#include <cstdint>
#include <string_view>

namespace tovik {

// Loading: the stored session is being read; Launcher: the login screen exists.
enum class AppState : std::uint8_t { Loading = 0, Launcher = 1 };

// Exists only while AppState is Launcher; selects the sidebar's form.
enum class LoginState : std::uint8_t {
    EmailInput = 0,
    AwaitingCode = 1,
    CreatePassword = 2,
    ResetPassword = 3,
    LoggedIn = 4
};

std::string_view state_name(AppState state);
std::string_view state_name(LoginState state);

// Registers AppState (starting at Loading), then LoginState as a sub-state of AppState::Launcher.
// The framework's state support must be installed first.
class StatesPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

}  // namespace tovik
