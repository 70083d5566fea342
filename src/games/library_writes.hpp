#pragma once
// Writing the game library through the framework's change-aware access: a field is written only
// when its value differs, so the library counts as changed only on real changes (the watched-names
// sync works only after one).
#include <string>
#include <utility>

#include "engine/ecs/resource.hpp"
#include "games/library.hpp"
#include "platform/path_text.hpp"

namespace tovik::games::writes {

inline const GameEntry& entry_of(const GameLibrary& library) { return library.game_entry(GameId::ulmora()); }
inline GameEntry& entry_of(GameLibrary& library) { return library.game_entry_mut(GameId::ulmora()); }

// `pick` names the field: called with the library read-only to compare, writable to write.
template <class Pick, class V>
void write_if_neq(engine::ResMut<GameLibrary>& library, Pick pick, V&& value) {
    if (pick(library.get()) == value) return;
    pick(*library) = std::forward<V>(value);
}

inline auto& status_field(auto& library) { return entry_of(library).status; }

inline void set_status(engine::ResMut<GameLibrary>& library, GameStatus status) {
    write_if_neq(library, [](auto& l) -> auto& { return status_field(l); }, std::move(status));
}

// refresh_status, written only when the status it gives differs.
inline void refresh_status_if_changed(engine::ResMut<GameLibrary>& library) {
    if (entry_of(library.get()).status.is_busy()) return;
    set_status(library, derived_status(library.get(), GameId::ulmora()));
}

// clear_status, written only when the status it gives differs.
inline void clear_status_if_changed(engine::ResMut<GameLibrary>& library) {
    set_status(library, derived_status(library.get(), GameId::ulmora()));
}

// A path as UTF-8 text for log lines, the same on every system.
inline std::string path_text(const std::filesystem::path& path) {
    return platform::path_text(path);
}

}  // namespace tovik::games::writes
