#include "session/session_data.hpp"

namespace tovik::session {

void reset_session_data(SessionData& session) {
    // wipe() zeroes the buffer's whole capacity while it is still allocated; reset() then frees it.
    if (session.refresh_token) session.refresh_token->wipe();
    session.refresh_token.reset();
    session.nickname.reset();
    session.status.reset();
    session.player_id.reset();
    session.public_id.reset();
    session.refreshing = false;
    session.persistent = false;
    session.blocked = false;
}

bool GameSessions::any_refresh_token() const {
    for (const auto& [game, session] : sessions)
        if (session.has_refresh_token()) return true;
    return false;
}

void GameSessions::clear() {
    for (auto& [game, session] : sessions) reset_session_data(session);
    sessions.clear();
}

}  // namespace tovik::session
