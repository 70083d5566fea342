#pragma once
// Ending the session on the player's request: the game client is ended, every trace of the session
// on this computer removed, the login server asked to end it, and the application exits once the
// server answered or the deadline passed.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/config/resources.hpp"
#include "engine/app/alarm.hpp"
#include "engine/app/channel.hpp"
#include "engine/app/exit.hpp"
#include "engine/app/system.hpp"
#include "engine/app/thread_posts.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/window/window.hpp"
#include "games/events.hpp"
#include "games/library.hpp"
#include "games/timings.hpp"
#include "networking/client.hpp"
#include "networking/records.hpp"
#include "session/session_data.hpp"
#include "session/storage.hpp"

namespace tovik::games {

// Present from the moment a sign-out was sent: the replies still awaited and the instant after
// which the application exits anyway.
struct ExitAfterLogout {
    struct Pending {
        std::mutex mutex;
        std::vector<engine::Receiver<networking::LogoutDone>> replies;
    };
    std::shared_ptr<Pending> pending = std::make_shared<Pending>();
    std::chrono::steady_clock::time_point deadline;
};

// Ends the client the launcher started: asked to end at once, then awaited for at most `wait`, so
// that a client that does not go cannot hold the frame loop. True when it was seen to end.
bool end_own_client(platform::ChildProcess& client, std::chrono::milliseconds wait);

void end_session_and_exit(engine::Commands commands, engine::EventReader<EndSessionAndExit> requests,
                          engine::ResMut<GameLibrary> library, engine::ResMut<session::SessionData> session,
                          engine::ResMut<session::GameSessions> sessions,
                          engine::Res<networking::NetworkClient> client, engine::Res<core::ServerConfig> server,
                          std::optional<engine::Res<ExitAfterLogout>> waiting,
                          engine::Query<engine::Window, engine::With<engine::PrimaryWindow>> windows,
                          engine::Res<session::SessionStorage> storage, engine::Res<GameTimings> timings,
                          engine::TimeAlarm time, engine::EventWriter<engine::AppExit> exit);

// While a sign-out is awaited: the exit once every reply came (or its end was dropped) or the
// deadline passed, and in every frame after that until the application has ended.
void exit_after_logout(engine::ThreadPosts, std::optional<engine::Res<ExitAfterLogout>> waiting,
                       engine::TimeAlarm time, engine::EventWriter<engine::AppExit> exit);

}  // namespace tovik::games
