#include "games/client_watch.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <utility>
#include <variant>

#include "core/session/handoff.hpp"
#include "core/session/session_store.hpp"
#include "engine/log/log.hpp"
#include "games/plugin.hpp"

namespace tovik::games {

namespace log = engine::log;

namespace {

namespace lines {
constexpr std::string_view kExited = "{} exited ({})";
constexpr std::string_view kPollFailed = "Failed to poll {}: {}";
constexpr std::string_view kBanned = "{} ended the session — back to login";
}  // namespace lines

// Takes over the session the client handed back. A persisted session is stored again: the client
// may have rotated the token, and the next start's quick access needs the one that still works.
void adopt_returned_session(SessionHandoff returned, session::SessionData& data, const SessionBackends& backends) {
    if (data.refresh_token) data.refresh_token->wipe();
    data.refresh_token = std::move(returned.refresh_token);
    data.player_id = returned.player_id;
    data.nickname = std::move(returned.nickname);
    if (data.persistent) save_session(backends, *data.refresh_token, *data.player_id, *data.nickname);
}

}  // namespace

std::string describe_exit(const platform::ExitStatus& status) {
    if (status.code) {
        const auto code = static_cast<std::uint32_t>(*status.code);
        if (code & 0x8000'0000u) return fmt::format("exit code: 0x{:08X}", code);
        return fmt::format("exit code: {}", code);
    }
    if (status.signal) return fmt::format("signal: {}", *status.signal);
    return "no exit status";
}

void poll_running_games(engine::Commands commands, engine::ResMut<GameLibrary> library,
                        engine::ResMut<session::SessionData> session, engine::Res<session::SessionStorage> storage,
                        engine::EventWriter<core::tray::ShowLauncher> show,
                        engine::ResMut<engine::NextState<LoginState>> next_login, engine::TimeAlarm time) {
    const GameId game = GameId::ulmora();
    const GameEntry& seen = library.get().game_entry(game);
    if (!seen.client_process) return;
    // Asking caches the exit status inside the handle and nothing else, so it goes through read
    // access: a running client must not mark the library changed in every frame.
    const auto ended = const_cast<platform::ChildProcess&>(*seen.client_process).try_wait();
    if (!ended) {
        // An exit is no write and no post: the next frame asks again, as long as there is a client.
        time.wake_next_frame();
        return;
    }
    if (ended->error) {
        log::warn(lines::kPollFailed, GameId::id_text, *ended->error);
    } else {
        log::info(lines::kExited, GameId::id_text, describe_exit(*ended));
    }

    library->game_entry_mut(game).client_process.reset();
    clear_status(*library, game);

    const SessionBackends backends = storage->backends();
    delete_handoff(backends, handoff_slot_key(kGameKey));
    TakenBanNotice notice = take_ban_notice(backends);
    if (auto* ban = std::get_if<BanNotice>(&notice)) {
        // The client has ended the session on the server already: nothing is signed out here, and
        // the returned-session slot is left as it is.
        log::info(lines::kBanned, GameId::id_text);
        clear_session(backends, kGameKey);
        session::reset_session_data(*session);
        next_login->set(LoginState::EmailInput);
        commands.insert_resource(PendingBanModal{std::move(*ban)});
    } else if (auto returned = take_returned_session(backends)) {
        adopt_returned_session(std::move(*returned), *session, backends);
    }
    show.send(core::tray::ShowLauncher{});
}

}  // namespace tovik::games
