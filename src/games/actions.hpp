#pragma once
// The game's action button: each press becomes the one step its status offers.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/resources.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/event.hpp"
#include "engine/ecs/resource.hpp"
#include "games/events.hpp"
#include "games/jobs.hpp"
#include "games/library.hpp"
#include "games/plugin.hpp"
#include "networking/client.hpp"
#include "platform/process_info.hpp"
#include "session/session_data.hpp"

namespace tovik::games {

// Presses are handled in the order written, each against the library as the earlier ones left it.
// A failure is cleared first, so a press retries what the recomputed status offers. Play only asks
// the login server to check the session and marks the launch pending; the launch follows the answer.
void handle_game_actions(engine::Commands commands, engine::EventReader<GameActionRequest> requests,
                         engine::ResMut<GameLibrary> library, engine::Res<GameTasks> tasks,
                         engine::Res<GameWorkers> workers, engine::Res<core::LauncherConfig> config,
                         engine::Res<core::ServerConfig> server, engine::Res<networking::NetworkClient> client,
                         engine::ResMut<session::SessionData> session,
                         std::optional<engine::Res<PendingLaunch>> pending_launch);

// The notice shown before the first install: its title key and its translated text, which on Linux
// names the game's folder instead of the Windows security tools.
struct InstallNotice {
    std::string_view title_key;
    std::string text;
};
[[nodiscard]] InstallNotice install_notice(platform::SystemFamily system, const std::filesystem::path& game_folder);

}  // namespace tovik::games
