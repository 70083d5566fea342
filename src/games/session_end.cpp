#include "games/session_end.hpp"

#include <thread>
#include <utility>
#include <variant>

#include "core/session/handoff.hpp"
#include "core/session/session_store.hpp"
#include "engine/log/log.hpp"
#include "games/client_paths.hpp"
#include "games/plugin.hpp"
#include "platform/process_list.hpp"

namespace tovik::games {

namespace fs = std::filesystem;
namespace log = engine::log;

namespace {

namespace lines {
constexpr std::string_view kClosing = "Closing {} (pid {})";
constexpr std::string_view kStillRunning = "{} (pid {}) did not end within {} ms; going on";
constexpr std::string_view kClosedLeftOver = "Closed {} left running by a previous launcher";
constexpr std::string_view kOutsideFolder = "Not ending {}: it lies outside the game folder";
constexpr std::string_view kSessionEnded = "Session ended by the player — closing the launcher";
}  // namespace lines

// A copy an earlier launcher left running is found by its executable's full path, never by a name
// that any other program may carry.
void end_left_over_client(const InstalledInfo& installed) {
    const fs::path folder = core::default_game_install_dir();
    const fs::path executable = folder / path_from_utf8(installed.exe);
    if (!lies_inside(executable, folder)) {
        log::warn(lines::kOutsideFolder, path_to_utf8(executable));
        return;
    }
    if (platform::terminate_processes_with_executable(executable) > 0) log::info(lines::kClosedLeftOver, installed.exe);
}

void end_game_client(GameEntry& entry, std::chrono::milliseconds wait) {
    if (std::optional<platform::ChildProcess> own = std::exchange(entry.client_process, std::nullopt)) {
        log::info(lines::kClosing, GameId::id_text, own->id());
        if (!end_own_client(*own, wait)) log::warn(lines::kStillRunning, GameId::id_text, own->id(), wait.count());
    } else if (!entry.dev_client && entry.installed) {
        end_left_over_client(*entry.installed);
    }
}

// Settles what the client was given and what it left; gives the token to sign out, if any.
std::optional<base::SecretString> settle_handed_session(session::SessionData& data, const SessionBackends& backends) {
    std::optional<base::SecretString> token = std::exchange(data.refresh_token, std::nullopt);
    delete_handoff(backends, handoff_slot_key(kGameKey));
    if (std::holds_alternative<BanNotice>(take_ban_notice(backends))) {
        // The client ended this session for a penalty already; there is nothing left to sign out.
        token.reset();
        delete_handoff(backends, return_slot_key(kGameKey));
        return std::nullopt;
    }
    if (auto returned = take_returned_session(backends)) {
        token.reset();
        return std::move(returned->refresh_token);
    }
    return token;
}

}  // namespace

bool end_own_client(platform::ChildProcess& client, std::chrono::milliseconds wait) {
    (void)client.terminate();  // refused when it is ending already; it is awaited all the same
    // The frame clock stands still inside a frame: the wait is measured on the system's clock.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!client.try_wait()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void end_session_and_exit(engine::Commands commands, engine::EventReader<EndSessionAndExit> requests,
                          engine::ResMut<GameLibrary> library, engine::ResMut<session::SessionData> session,
                          engine::ResMut<session::GameSessions> sessions,
                          engine::Res<networking::NetworkClient> client, engine::Res<core::ServerConfig> server,
                          std::optional<engine::Res<ExitAfterLogout>> waiting,
                          engine::Query<engine::Window, engine::With<engine::PrimaryWindow>> windows,
                          engine::Res<session::SessionStorage> storage, engine::Res<GameTimings> timings,
                          engine::TimeAlarm time, engine::EventWriter<engine::AppExit> exit) {
    // Only the sign-out's deadline is read from the clock; exit_after_logout watches it.
    bool requested = false;
    while (requests.next()) requested = true;  // several count as one
    if (!requested || waiting) return;

    const GameId game = GameId::ulmora();
    end_game_client(library->game_entry_mut(game), timings->client_end_wait);
    clear_status(*library, game);

    const SessionBackends backends = storage->backends();
    std::optional<base::SecretString> token = settle_handed_session(*session, backends);
    clear_session(backends, kGameKey);
    session::reset_session_data(*session);
    sessions->clear();
    commands.remove_resource<PendingLaunch>();
    log::info(lines::kSessionEnded);

    if (!token) {
        exit.send(engine::AppExit::success());
        return;
    }
    ExitAfterLogout after;
    auto [reply, replied] = engine::channel<networking::LogoutDone>();
    // A connection task that has ended drops the request and its reply end with it: the reply
    // then counts as given, and the exit follows in the next frame.
    (void)client->requests.send(networking::NetworkRequest{
        networking::request::Logout{std::move(*token), server->host, server->port, std::move(reply)}});
    after.pending->replies.push_back(std::move(replied));
    after.deadline = time->now() + timings->logout_deadline;

    if (auto window = windows.single(); window && window->get().visible) (*window)->visible = false;
    commands.insert_resource(std::move(after));
}

void exit_after_logout(engine::ThreadPosts, std::optional<engine::Res<ExitAfterLogout>> waiting,
                       engine::TimeAlarm time, engine::EventWriter<engine::AppExit> exit) {
    if (!waiting) return;
    // A reply, or a reply end dropped unanswered, is a post that wakes this; the deadline is the
    // clock's part.
    bool answered = false;
    {
        ExitAfterLogout::Pending& pending = *(*waiting)->pending;
        std::lock_guard lock(pending.mutex);
        std::erase_if(pending.replies, [](const engine::Receiver<networking::LogoutDone>& r) {
            const auto got = r.try_recv();
            return got.has_value() || got.is_closed();
        });
        answered = pending.replies.empty();
    }
    // Written again in every frame until the application has ended.
    if (answered || time->now() >= (*waiting)->deadline) {
        exit.send(engine::AppExit::success());
        time.wake_next_frame();
        return;
    }
    time.wake_after((*waiting)->deadline - time->now());
}

}  // namespace tovik::games
