#pragma once
// The start-up decision of which session the launcher opens with: the one kept by an earlier run,
// the one the game client handed back, or none; and whether a ban notice left by the client ends it.
#include "engine/app/state.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "session/storage.hpp"
#include "states/states.hpp"
#include "ui/login/resources.hpp"

namespace tovik::ui::login {

using session::SessionStorage;

// Runs once, on entry of AppState::Loading, and always moves on to AppState::Launcher.
void setup_initial_load(engine::Commands commands, engine::ResMut<engine::NextState<AppState>> next_state,
                        engine::ResMut<SessionData> session, engine::ResMut<GameSessions> sessions,
                        engine::Res<SessionStorage> storage);

}  // namespace tovik::ui::login
