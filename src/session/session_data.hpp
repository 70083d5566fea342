#pragma once
// The player's session: the active one of the selected game and the saved one of each game. It is
// the launcher's state, not a screen's: the login screen shows and changes it, the game side hands
// it to the client, takes it back and ends it.
//
// Every refresh token is a wiping string: replacing, resetting or releasing one zeroes its whole
// buffer before the memory is given back.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/secret.hpp"
#include "games/library.hpp"

namespace tovik::session {

// The active session of the selected game; also the shape of a game's saved session.
struct SessionData {
    std::optional<base::SecretString> refresh_token;
    std::optional<std::string> nickname;
    std::optional<std::string> status;
    std::optional<std::int32_t> player_id;
    std::optional<std::uint32_t> public_id;
    bool refreshing = false;
    bool persistent = false;
    bool blocked = false;

    bool has_refresh_token() const { return refresh_token.has_value(); }
};

// Wipes the token's whole buffer, then sets every optional to none and every flag to false.
void reset_session_data(SessionData& session);

struct GameSessions {
    std::unordered_map<games::GameId, SessionData, games::GameIdHash> sessions;

    bool any_refresh_token() const;
    // Empties the map, every entry's token wiped first (switching account).
    void clear();
};

}  // namespace tovik::session
