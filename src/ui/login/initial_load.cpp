#include "ui/login/initial_load.hpp"

#include <utility>
#include <variant>

#include "core/session/handoff.hpp"
#include "games/plugin.hpp"

namespace tovik::ui::login {

void setup_initial_load(engine::Commands commands, engine::ResMut<engine::NextState<AppState>> next_state,
                        engine::ResMut<SessionData> session, engine::ResMut<GameSessions> /*sessions*/,
                        engine::Res<SessionStorage> storage) {
    const SessionBackends backends = storage->backends();

    // The legacy key is read, migrated and logged inside the load.
    if (auto stored = load_session_with_migration(backends)) {
        session->refresh_token = std::move(stored->refresh_token);
        session->player_id = stored->player_id;
        session->nickname = std::move(stored->nickname);
        session->persistent = true;
    }

    TakenBanNotice notice = take_ban_notice(backends);
    if (!std::holds_alternative<NoLogoutMark>(notice)) {
        // Even an unreadable notice ends the stored session; only a readable one is shown. The
        // returned-session slot stays for a later run: a banned session must not come back now.
        clear_session(backends, kGameKey);
        session->clear();
        if (auto* ban = std::get_if<BanNotice>(&notice))
            commands.insert_resource(games::PendingBanModal{std::move(*ban)});
    } else if (auto returned = take_returned_session(backends)) {
        // A non-persistent hand-back is dropped; its token is wiped when `returned` goes away.
        if (returned->persistent) {
            session->refresh_token = std::move(returned->refresh_token);  // wipes the replaced token
            session->player_id = returned->player_id;
            session->nickname = std::move(returned->nickname);
            session->persistent = true;
        }
    }

    next_state->set(AppState::Launcher);
}

}  // namespace tovik::ui::login
