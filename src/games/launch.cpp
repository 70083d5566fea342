/*
 * Turns a confirmed session and a waiting Play request into a running client.
 * launch_on_session_ready settles every refusal about the client and the session data first, and
 * only then clears old slots, writes the session and spawns. A failed spawn takes the written
 * session back; a successful one leaves the child handle in the library entry, where
 * any_client_running looks for it. The search-path functions form a split and join pair, which
 * client_spawn_options uses only for development clients.
 */
#include "games/launch.hpp"

#include <utility>

#include "core/config/resources.hpp"
#include "core/locale/translate.hpp"
#include "core/session/handoff.hpp"
#include "engine/log/log.hpp"
#include "games/client_guard.hpp"
#include "games/client_watch.hpp"
#include "games/session_end.hpp"
#include "platform/message_box.hpp"
#include "platform/process_info.hpp"

namespace tovik::games {

namespace fs = std::filesystem;
namespace log = engine::log;

namespace {

namespace lines {
constexpr std::string_view kLaunchFailed = "Failed to launch {}: {}";
constexpr std::string_view kLaunched = "{} launched (pid {})";
constexpr std::string_view kOutsideFolder = "the executable lies outside the game folder";
}  // namespace lines

#ifdef _WIN32
constexpr SearchPathRules kSystemSearchPath = kWindowsSearchPath;
#else
constexpr SearchPathRules kSystemSearchPath = kPosixSearchPath;
#endif

void fail_launch(GameEntry& entry, const std::string& reason) {
    log::error(lines::kLaunchFailed, GameId::id_text, reason);
    entry.status = GameStatus::failed(locale::translate("game-launch-failed", locale::FluentArgs{{"error", reason}}));
}

}  // namespace

std::vector<std::string> split_search_path(std::string_view text, SearchPathRules rules) {
    std::vector<std::string> entries;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (rules.quotes && c == '"') {
            // A quote is dropped from the entry and only switches whether separators count. Under
            // the Windows rules "C:\a;b";;C:\c gives C:\a;b and C:\c, and a quote left open makes
            // the rest of the text one entry.
            quoted = !quoted;
        } else if (c == rules.separator && !quoted) {
            if (!current.empty()) entries.push_back(std::move(current));
            // A moved-from string has no promised content, so it is emptied before the next entry
            // is gathered.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) entries.push_back(std::move(current));
    return entries;
}

std::optional<std::string> join_search_path(const std::vector<std::string>& entries, SearchPathRules rules) {
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        if (i > 0) joined += rules.separator;
        const bool holds_separator = entry.find(rules.separator) != std::string::npos;
        if (!rules.quotes) {
            // Without quoting, /a:b would come back from a split as /a and b, so the whole list is
            // refused rather than changed.
            if (holds_separator) return std::nullopt;
            joined += entry;
            continue;
        }
        // The quoted form has no way to write a quote inside an entry; split_search_path would
        // take it as a switch and lose it.
        if (entry.find('"') != std::string::npos) return std::nullopt;
        if (holds_separator) {
            joined += '"';
            joined += entry;
            joined += '"';
        } else {
            joined += entry;
        }
    }
    return joined;
}

std::optional<std::string> development_search_path(const fs::path& executable,
                                                   const std::optional<std::string>& launcher_path,
                                                   SearchPathRules rules) {
    const fs::path folder = executable.parent_path();
    // A bare file name such as ulmora-client.exe has an empty parent, and "deps" would then be
    // looked up from the current folder.
    if (folder.empty()) return std::nullopt;
    // The toolchain's own library folder is not asked for: that would mean running a compiler
    // inside a frame. A development client finds those libraries through the launcher's PATH.
    std::vector<std::string> entries{path_to_utf8(folder / "deps"), path_to_utf8(folder)};
    // The launcher's entries go after the client's own folders, so the client's libraries are
    // found first. Splitting them here lets the join quote each one again where it needs it.
    if (launcher_path) {
        for (std::string& entry : split_search_path(*launcher_path, rules)) entries.push_back(std::move(entry));
    }
    return join_search_path(entries, rules);
}

platform::SpawnOptions client_spawn_options(const ClientTarget& target) {
    platform::SpawnOptions options;
    options.executable = target.executable;
    options.working_directory = target.folder;
    options.environment.emplace_back(std::string(kAssetRootVariable), path_to_utf8(target.folder));
    options.removed_environment.emplace_back(kPackageDirVariable);
    if (target.development) {
        if (auto path = development_search_path(target.executable, platform::get_env("PATH"), kSystemSearchPath))
            options.environment.emplace_back("PATH", std::move(*path));
    }
    return options;
}

void launch_on_session_ready(engine::Commands commands, engine::EventReader<SessionReady> ready,
                             std::optional<engine::Res<PendingLaunch>> pending, engine::ResMut<GameLibrary> library,
                             engine::Res<session::SessionData> session,
                             engine::Res<session::SessionStorage> storage,
                             engine::EventWriter<core::tray::HideToTray> hide) {
    bool any_ready = false;
    while (ready.next()) any_ready = true;  // several in one frame count as one
    // The reader has been emptied by now, so a SessionReady that comes without a pending launch is
    // used up and starts nothing.
    if (!any_ready || !pending) return;
    // The request is used up from here on, whatever happens next.
    commands.remove_resource<PendingLaunch>();

    // Comes before any slot is touched, so a refused launch does not disturb a hand-off meant for
    // the client already running.
    if (game_client_running()) {
        refuse_launch_client_running();
        return;
    }
    const GameId game = GameId::ulmora();
    const auto target = choose_client(library.get().game_entry(game), core::default_game_install_dir());
    if (!target) return;
    if (!lies_inside(target->executable, target->folder)) {
        fail_launch(library->game_entry_mut(game), std::string(lines::kOutsideFolder));
        return;
    }
    const session::SessionData& data = *session;
    // All three are dereferenced for the hand-off below; returning here leaves the slots as they
    // were.
    if (!data.refresh_token || !data.nickname || !data.player_id) return;

    const SessionBackends backends = storage->backends();
    // A session handed back by an earlier run must not be taken for this one's, nor an old notice
    // shown once this run ends.
    delete_handoff(backends, return_slot_key(kGameKey));
    (void)take_ban_notice(backends);
    // Written before the spawn, so the session is already in the slot when the client starts. On
    // failure no client is started and the game's status stays as it was.
    if (!write_handoff(backends, kGameKey, *data.refresh_token, *data.player_id, *data.nickname, data.persistent)) {
        platform::show_message_box_async(locale::translate("dialog-error"), locale::translate("game-handoff-failed"),
                                         platform::MessageBoxKind::Error);
        return;
    }

    auto child = platform::ChildProcess::spawn(client_spawn_options(*target));
    GameEntry& entry = library->game_entry_mut(game);
    if (!child) {
        // The token must not wait in the slot for a client that never came.
        delete_handoff(backends, handoff_slot_key(kGameKey));
        fail_launch(entry, child.error().message);
        return;
    }
    log::info(lines::kLaunched, GameId::id_text, child.value().id());
    // An older handle still held is released; its process is left alone.
    entry.client_process = std::move(child).value();
    // Running counts as busy, so refresh_status leaves it alone.
    entry.status = GameStatus{GameStatus::Kind::Running, 0.0f, {}};
    // Sent only after a successful spawn; each earlier return skips it.
    hide.send(core::tray::HideToTray{});
}

void add_launch_systems(engine::App& app) {
    app.add_systems(engine::Update, engine::systems(engine::system(launch_on_session_ready).when_inputs_change(),
                                                    engine::system(poll_running_games).when_inputs_change(),
                                                    engine::system(end_session_and_exit).when_inputs_change(),
                                                    engine::system(exit_after_logout).when_inputs_change()));
}

}  // namespace tovik::games
