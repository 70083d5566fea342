#pragma once
// Leaving the shown account, and the sidebar that follows a lost session: the switch-account link
// forgets the session on this computer and brings the e-mail form back; a session that loses its
// token while quick access or the account panel is shown gets the sign-in form in their place.
#include <optional>

#include "engine/app/state.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "networking/client.hpp"
#include "states/states.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

// The stored session is deleted, the session data and every saved game session are wiped, a
// pending launch is dropped, the connection's held request cancelled and the e-mail form
// requested. The server is not told.
void handle_switch_account_click(
    engine::Commands commands,
    engine::Query<const engine::ui::Interaction, engine::With<SwitchAccountLink>,
                  engine::Changed<engine::ui::Interaction>>
        links,
    engine::ResMut<SessionData> session, engine::ResMut<GameSessions> sessions,
    engine::Res<networking::NetworkClient> client, engine::ResMut<engine::NextState<LoginState>> next,
    engine::Res<SessionStorage> storage);

// Runs its body only in a frame in which SessionData changed. A blocked account (signed in without
// a token) keeps its account panel; a sign-in form already shown is left alone.
void replace_quick_access_on_token_loss(
    engine::Commands commands, engine::Res<UiTheme> theme, engine::Res<SessionData> session,
    engine::Query<engine::Entity, engine::With<QuickAccessButton>> quick_access,
    engine::Query<engine::Entity, engine::With<AccountPanel>> panels,
    engine::Query<engine::Entity, engine::With<screen::SidebarContentWrapper>> wrappers,
    engine::Query<engine::Entity, engine::With<screen::FormContainer>> forms);

// The game tabs. With one game its tab is always the active one, so neither system changes
// anything; they keep the guards a second game would need. A press is ignored without a selected
// tab, and while a request is in flight unless the connection waits to retry.
void handle_background_tab_clicks(
    std::optional<engine::Res<screen::ActiveGameTab>> active, engine::Res<LoginFormData> form,
    engine::Res<SessionData> session, engine::Res<networking::NetworkClient> client,
    engine::Query<const engine::ui::Interaction, engine::With<screen::BackgroundTabButton>,
                  engine::Changed<engine::ui::Interaction>>
        tabs);
// Remembers the selected game between runs; a change of it would swap the saved sessions.
void swap_session_on_tab_change(std::optional<engine::Res<screen::ActiveGameTab>> active,
                                engine::Local<std::optional<games::GameId>> last_seen);

}  // namespace tovik::ui::login
