#pragma once
// The start-up decision of which session the launcher opens with: the one kept by an earlier run,
// the one the game client handed back, or none; and whether a ban notice left by the client ends it.
#include <memory>

#include "core/session/session_store.hpp"
#include "engine/app/state.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "platform/credential_store.hpp"
#include "platform/private_file.hpp"
#include "states/states.hpp"
#include "ui/login/resources.hpp"

namespace tovik::ui::login {

// Where sessions and hand-off slots live for the whole run. The entry inserts the system store and
// the user's folders; tests insert an in-memory store and temporary folders.
struct SessionStorage {
    std::shared_ptr<platform::CredentialStore> store;
    platform::AppDataDirs dirs;
    WallClock clock = [] { return std::chrono::system_clock::now(); };

    SessionBackends backends() const { return SessionBackends{*store, dirs, clock}; }
};

// Runs once, on entry of AppState::Loading, and always moves on to AppState::Launcher.
void setup_initial_load(engine::Commands commands, engine::ResMut<engine::NextState<AppState>> next_state,
                        engine::ResMut<SessionData> session, engine::ResMut<GameSessions> sessions,
                        engine::Res<SessionStorage> storage);

}  // namespace tovik::ui::login
