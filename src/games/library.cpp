/*
 * The constructor gives each game an entry, which lets both lookups return plain references and
 * abort when one is missing.
 */
#include "games/library.hpp"

#include <cstdlib>

#include "engine/log/log.hpp"

namespace tovik::games {

GameLibrary::GameLibrary() {
    for (GameId game : all_games) entries.emplace(game, GameEntry{});
}

const GameEntry& GameLibrary::game_entry(GameId game) const {
    auto it = entries.find(game);
    if (it == entries.end()) {
        engine::log::error("Game library has no entry for {}", GameId::id_text);
        std::abort();
    }
    return it->second;
}

GameEntry& GameLibrary::game_entry_mut(GameId game) {
    // This method needs a non-const library, so the entry found is not const either and the cast
    // is allowed.
    return const_cast<GameEntry&>(static_cast<const GameLibrary&>(*this).game_entry(game));
}

bool GameLibrary::any_client_running() const {
    for (const auto& [game, entry] : entries)
        if (entry.client_process) return true;
    return false;
}

}  // namespace tovik::games
