#include "games/periodic_jobs.hpp"

#include <chrono>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "core/json_reader.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/installed.hpp"
#include "games/self_update_paths.hpp"
#include "platform/message_box.hpp"
#include "platform/path_text.hpp"
#include "platform/safe_files.hpp"

namespace tovik::games {
namespace fs = std::filesystem;
namespace {

using Kind = GameStatus::Kind;

std::string utf8_text(const fs::path& path) {
    return platform::path_text(path);
}

// The development build of the client's source tree puts its debug executable in build/debug;
// the client then runs from the source tree itself, where its assets are.
DevClient development_client(const fs::path& source_dir) {
    return DevClient{source_dir / "build" / "debug" / fs::path(std::u8string(GameId::client_executable.begin(),
                                                                               GameId::client_executable.end())),
                     source_dir};
}

// Read on the frame thread: a FIFO or a huge file at the name is refused, never waited on.
std::optional<std::string> read_marker(const fs::path& file) {
    auto text = platform::read_own_file(file, platform::kMaxRecordFileSize);
    if (!text || !json::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

void use_development_client(const core::LauncherConfig& config, engine::ResMut<GameLibrary>& library) {
    // No manifest will come: nothing is being checked and nothing has failed.
    library->checking = false;
    library->manifest_error.reset();
    std::optional<DevClient> client;
    if (config.dev_mode == 1 && config.dev_client_dir) {
        client = development_client(*config.dev_client_dir);
        engine::log::info("DEV: {} opens the local build {}", GameId::id_text, utf8_text(client->executable));
    }
    for (GameId game : all_games) {
        library->game_entry_mut(game).dev_client = client;
        refresh_status(*library, game);
    }
}

// The swap script leaves the exit code of its file copy behind when the copy failed.
void report_failed_swap(engine::ResMut<GameLibrary>& library) {
    const fs::path marker = swap_failed_marker_path();
    std::optional<std::string> text = read_marker(marker);
    if (!text) return;
    (void)platform::remove_own_file(marker);
    const std::string code(base::utf8::trim_white_space(*text));
    engine::log::warn("Previous launcher swap failed (robocopy exit code {})", code);
    std::string message = locale::translate("launcher-update-error-swap", {{"code", code}});
    platform::show_message_box_async(locale::translate("dialog-error"), message, platform::MessageBoxKind::Error);
    library->launcher_update = LauncherUpdateState{LauncherUpdateState::Kind::Failed, 0.0f, std::move(message)};
}

bool refresh_allowed(const GameLibrary& library) {
    if (library.launcher_update.kind != LauncherUpdateState::Kind::Idle) return false;
    for (GameId game : all_games) {
        const GameEntry& entry = library.game_entry(game);
        if (entry.downloaded_package) return false;
        switch (entry.status.kind) {
            case Kind::Checking:
            case Kind::Downloading:
            case Kind::ReadyToInstall:
            case Kind::Installing:
            case Kind::Failed: return false;
            default: break;
        }
    }
    return true;
}

// Whether the installed record is worth reading again: not while a job or the client may be
// writing or using the folder, and not for a game that is not installed from there.
bool check_installation(const GameEntry& entry) {
    switch (entry.status.kind) {
        case Kind::Downloading:
        case Kind::ReadyToInstall:
        case Kind::Installing:
        case Kind::Running: return false;
        default: break;
    }
    return !entry.dev_client && entry.installed && !entry.client_process;
}

// The frame clock wakes a periodic job at its next due instant and not before.
void wake_at_due(engine::TimeAlarm& time, std::chrono::steady_clock::time_point due) {
    time.wake_after(std::chrono::ceil<engine::Time::Duration>(due - time->now()));
}

}  // namespace

void start_manifest_fetch(engine::Res<core::LauncherConfig> config, engine::Res<GameTasks> tasks,
                          engine::Res<GameWorkers> workers, engine::ResMut<GameLibrary> library) {
    if (config->dev_mode != 0) {
        use_development_client(*config, library);
        return;
    }
    report_failed_swap(library);
    spawn_manifest_fetch(*workers, *config, tasks->sender);
}

void register_installed_games(engine::Res<GameLibrary> library, engine::Res<GameWorkers> workers) {
    RegisterInstalledJob job;
    for (GameId game : all_games) {
        const GameEntry& entry = library->game_entry(game);
        if (entry.installed && !entry.dev_client) job.installed.push_back(*entry.installed);
    }
    if (job.installed.empty()) return;
    spawn_worker([body = workers->register_installed, job = std::move(job)]() mutable { body(std::move(job)); });
}

void refresh_manifest_periodically(engine::Res<core::LauncherConfig> config, engine::Res<GameTasks> tasks,
                                   engine::Res<GameWorkers> workers, engine::ResMut<GameLibrary> library,
                                   engine::TimeAlarm time, engine::Res<GameTimings> timings,
                                   engine::Local<NextDue> next) {
    // A first fetch, a retry or a refresh still pending: the period starts once its result is in.
    // Nothing is due until the library says so, and its change wakes the system.
    if (config->dev_mode != 0 || library.get().checking || library.get().refresh_pending) return;
    const auto now = time->now();
    if (!next->at) {
        next->at = now + timings->manifest_refresh;
        wake_at_due(time, *next->at);
        return;
    }
    if (now < *next->at) {
        wake_at_due(time, *next->at);
        return;
    }
    next->at = now + timings->manifest_refresh;
    wake_at_due(time, *next->at);
    if (!refresh_allowed(library.get())) return;
    library->refresh_pending = true;
    spawn_manifest_fetch(*workers, *config, tasks->sender);
}

void poll_server_status(engine::Res<core::ServerConfig> server, engine::Res<GameTasks> tasks,
                        engine::Res<GameWorkers> workers, engine::TimeAlarm time,
                        engine::Res<GameTimings> timings, engine::Local<StatusProbeTimer> timer) {
    const auto now = time->now();
    if (timer->at && now < *timer->at) {
        wake_at_due(time, *timer->at);
        return;
    }
    // The next probe waits for the running one and then starts at once: the flag is set from the
    // probe's thread, which no change marks, so it is looked at again in every frame until clear.
    if (timer->in_flight->load()) {
        time.wake_next_frame();
        return;
    }
    timer->at = now + timings->status_probe;
    wake_at_due(time, *timer->at);
    const std::string host(base::utf8::trim_white_space(server->host));
    if (host.empty()) return;

    timer->in_flight->store(true);
    networking::ServerStatusJob job;
    job.report = [sender = tasks->sender](networking::ServerStatusReport report) {
        (void)sender.send(task::MaintenanceStatus{report.maintenance});
    };
    job.servers = {{host, server->port}};
    job.in_flight = timer->in_flight;
    spawn_worker([body = workers->status_probe, job = std::move(job)]() mutable { body(std::move(job)); });
}

void detect_removed_games(engine::ResMut<GameLibrary> library, engine::TimeAlarm time,
                          engine::Res<GameTimings> timings, engine::Local<NextDue> next) {
    const auto now = time->now();
    if (next->at && now < *next->at) {
        wake_at_due(time, *next->at);
        return;
    }
    next->at = now + timings->removed_check;
    wake_at_due(time, *next->at);
    for (GameId game : all_games) {
        if (!check_installation(library.get().game_entry(game))) continue;
        // A record that still reads is dropped: the one held stays.
        if (load_installed_info()) continue;
        engine::log::info("{} is no longer installed", GameId::id_text);
        library->game_entry_mut(game).installed.reset();
        clear_status(*library, game);
    }
}

void add_periodic_systems(engine::App& app) {
    app.add_systems(engine::Startup, start_manifest_fetch, register_installed_games);
    app.add_systems(engine::Update,
                    engine::systems(refresh_manifest_periodically, poll_server_status, detect_removed_games)
                        .when_inputs_change());
}

}  // namespace tovik::games
