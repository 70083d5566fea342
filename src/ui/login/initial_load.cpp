#include "ui/login/initial_load.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/session/handoff.hpp"
#include "engine/log/log.hpp"
#include "games/plugin.hpp"

namespace tovik::ui::login {
namespace {
constexpr std::string_view kForeignReturnedSession =
    "Returned session ignored: its player id {} is not the one handed off ({})";
constexpr std::string_view kNoHandedOffPlayer = "none";
}  // namespace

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
        session::reset_session_data(*session);
        if (auto* ban = std::get_if<BanNotice>(&notice))
            commands.insert_resource(games::PendingBanModal{std::move(*ban)});
    } else if (auto returned = take_returned_session(backends)) {
        // A non-persistent hand-back is dropped; its token is wiped when `returned` goes away. Any
        // process of the user can write the return slot, so a session comes back only for the
        // player it was handed off for: a persistent hand-off is always of the stored session.
        const bool same_player = session->player_id && *session->player_id == returned->player_id;
        if (returned->persistent && !same_player) {
            engine::log::warn(
                kForeignReturnedSession, returned->player_id,
                session->player_id ? std::to_string(*session->player_id) : std::string(kNoHandedOffPlayer));
        } else if (returned->persistent) {
            session->refresh_token = std::move(returned->refresh_token);  // wipes the replaced token
            session->player_id = returned->player_id;
            session->nickname = std::move(returned->nickname);
            session->persistent = true;
        }
    }

    next_state->set(AppState::Launcher);
}

}  // namespace tovik::ui::login
