#include "ui/login/resources.hpp"

namespace tovik::ui::login {

void SessionData::clear() {
    // wipe() zeroes the buffer's whole capacity while it is still allocated; reset() then frees it.
    if (refresh_token) refresh_token->wipe();
    refresh_token.reset();
    nickname.reset();
    status.reset();
    player_id.reset();
    public_id.reset();
    refreshing = false;
    persistent = false;
    blocked = false;
}

bool GameSessions::any_refresh_token() const {
    for (const auto& [game, session] : sessions)
        if (session.has_refresh_token()) return true;
    return false;
}

void GameSessions::clear() {
    for (auto& [game, session] : sessions) session.clear();
    sessions.clear();
}

}  // namespace tovik::ui::login
