#pragma once
// Starting the game client once the login server has confirmed the session of a Play press: the
// session goes into the client's hand-off slot, the client starts from its folder without
// arguments, and the launcher hides while it runs.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/tray.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "games/client_paths.hpp"
#include "games/events.hpp"
#include "games/library.hpp"
#include "games/plugin.hpp"
#include "platform/child_process.hpp"
#include "session/session_data.hpp"
#include "session/storage.hpp"

namespace tovik::games {

// How a system joins a search path: the separator, and whether an entry holding it is quoted
// (Windows) or cannot be written at all (POSIX).
struct SearchPathRules {
    char separator = ':';
    bool quotes = false;
};
inline constexpr SearchPathRules kWindowsSearchPath{';', true};
inline constexpr SearchPathRules kPosixSearchPath{':', false};

// The entries of a search path, empty ones dropped (an empty entry would name the current folder).
std::vector<std::string> split_search_path(std::string_view text, SearchPathRules rules);
// None when an entry cannot be written under the rules (a double quote, or a bare separator).
std::optional<std::string> join_search_path(const std::vector<std::string>& entries, SearchPathRules rules);

// PATH for a development client: its "deps" folder, its own folder, then the launcher's PATH;
// none (PATH left alone) when the executable has no folder or the list cannot be joined.
std::optional<std::string> development_search_path(const std::filesystem::path& executable,
                                                   const std::optional<std::string>& launcher_path,
                                                   SearchPathRules rules);

// No arguments, the client's folder as working folder and asset root, the build tool's variable
// removed; PATH extended for a development client.
platform::SpawnOptions client_spawn_options(const ClientTarget& target);

// A pending launch whose session has been confirmed: hand the session over and start the client.
void launch_on_session_ready(engine::Commands commands, engine::EventReader<SessionReady> ready,
                             std::optional<engine::Res<PendingLaunch>> pending, engine::ResMut<GameLibrary> library,
                             engine::Res<session::SessionData> session,
                             engine::Res<session::SessionStorage> storage,
                             engine::EventWriter<core::tray::HideToTray> hide);

// Registers the launch, the watch of the started client, and the end of the session with exit.
void add_launch_systems(engine::App& app);

}  // namespace tovik::games
