/*
 * Turns the messages of the worker threads into changes of the game library, log lines and, for a
 * staged launcher, the application's exit. poll_game_tasks drains the channel and hands each
 * message to the apply overload for its type. The overloads share a TaskContext and depend on the
 * state that earlier messages left: progress counts only while its download is the current state,
 * and a finished download can start the install whose result arrives later as another message. The
 * stored package and the launcher's update state also decide whether a refreshed manifest is
 * taken.
 */
#include "games/task_results.hpp"

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/log/log.hpp"
#include "games/client_guard.hpp"
#include "games/installed.hpp"
#include "games/library_writes.hpp"

namespace tovik::games {
namespace {

namespace log = engine::log;
using namespace writes;
using K = GameStatus::Kind;

// Every log line of the task results, in one place.
namespace lines {
constexpr std::string_view kRefreshFailed = "Manifest refresh failed: {}";
constexpr std::string_view kManifestUnavailable = "Manifest unavailable: {}";
constexpr std::string_view kLauncherUpdateAvailable = "launcher update available: {} (running {})";
constexpr std::string_view kDownloadFailed = "{} download failed: {}";
constexpr std::string_view kDownloaded = "{} downloaded and verified: {}";
constexpr std::string_view kInstallFailed = "{} install failed: {}";
constexpr std::string_view kInstalled = "{} {} installed";
constexpr std::string_view kMaintenance = "{}: maintenance {}";
constexpr std::string_view kLauncherStaged = "Launcher update staged, exiting so swap.bat can replace the executable";
constexpr std::string_view kLauncherUpdateFailed = "Launcher update failed: {}";
}  // namespace lines

constexpr std::string_view kId = GameId::id_text;

// Holds references to the parameters of poll_game_tasks, so it must not outlive that call.
struct TaskContext {
    engine::ResMut<GameLibrary>& library;
    const GameTasks& tasks;
    const GameWorkers& workers;
    engine::EventWriter<engine::AppExit>& exit;

    const GameLibrary& read() const { return library.get(); }
    const GameEntry& entry() const { return entry_of(library.get()); }
};

// A refresh must not replace the release under a job that works from it.
bool job_in_progress(const GameLibrary& library) {
    const GameEntry& entry = entry_of(library);
    return entry.downloaded_package || entry.status.kind == K::Downloading || entry.status.kind == K::Installing ||
           library.launcher_update.kind != LauncherUpdateState::Kind::Idle;
}

// The first key present wins, in the order of manifest_release_keys. The release is moved out of
// the map, so the manifest's entry is spent afterwards; nothing is returned when no key matches.
std::optional<ManifestRelease> game_release(ReleaseManifest& manifest) {
    for (std::string_view key : GameId::manifest_release_keys) {
        auto it = manifest.releases.find(std::string(key));
        if (it != manifest.releases.end()) return std::move(it->second);
    }
    return std::nullopt;
}

// Takes the manifest by value because its parts are moved into the library one by one. An earlier
// manifest error is cleared, and a game without an entry in the new manifest loses its release.
void apply_manifest(TaskContext& ctx, ReleaseManifest manifest) {
    write_if_neq(ctx.library, [](auto& l) -> auto& { return l.manifest_error; }, std::nullopt);
    write_if_neq(ctx.library, [](auto& l) -> auto& { return entry_of(l).release; }, game_release(manifest));
    write_if_neq(ctx.library, [](auto& l) -> auto& { return l.launcher_release; }, std::move(manifest.launcher));
    write_if_neq(ctx.library, [](auto& l) -> auto& { return l.bundle_version; }, std::move(manifest.bundle_version));
    // Needs launcher_release to be written already. A true answer also implies that a release is
    // present, which makes the dereference in the log line valid.
    if (launcher_update_required(ctx.read()))
        log::info(lines::kLauncherUpdateAvailable, ctx.read().launcher_release->version, launcher_version());
}

void apply(TaskContext& ctx, task::ManifestResult& message) {
    // Read before the flag is cleared below: it decides whether an error is only logged or stored
    // in the library as manifest_error.
    const bool was_refresh = ctx.read().refresh_pending;
    write_if_neq(ctx.library, [](auto& l) -> auto& { return l.checking; }, false);
    write_if_neq(ctx.library, [](auto& l) -> auto& { return l.refresh_pending; }, false);
    auto* error = std::get_if<std::string>(&message.result);
    if (was_refresh) {
        // The previous manifest stays in force.
        if (error) return log::warn(lines::kRefreshFailed, *error);
        // The whole manifest is dropped here, not kept for later; the next one fetched after the
        // job has ended brings the change.
        if (job_in_progress(ctx.read())) return;
    }
    if (error) {
        log::warn(lines::kManifestUnavailable, *error);
        write_if_neq(ctx.library, [](auto& l) -> auto& { return l.manifest_error; }, std::move(*error));
    } else {
        apply_manifest(ctx, std::move(std::get<ReleaseManifest>(message.result)));
    }
    refresh_status_if_changed(ctx.library);
}

void apply(TaskContext& ctx, const task::DownloadProgress& message) {
    // Progress that arrives after the download was finished or failed must not turn the status
    // back to Downloading.
    if (ctx.entry().status.kind != K::Downloading) return;
    set_status(ctx.library, GameStatus::downloading(message.fraction));
}

void set_is_update(TaskContext& ctx, bool value) {
    write_if_neq(ctx.library, [](auto& l) -> auto& { return entry_of(l).is_update; }, value);
}

// An update installs at once unless the client holds the game's files; a first install waits for
// the player's press, which shows the install notice.
void install_or_wait(TaskContext& ctx, const std::filesystem::path& package) {
    const GameEntry& entry = ctx.entry();
    // Without a known release there is nothing to install against, so even an update then waits as
    // ReadyToInstall.
    if (!entry.is_update || !entry.release) return set_status(ctx.library, GameStatus{K::ReadyToInstall, 0.0f, {}});
    if (game_client_running()) {
        refuse_install_client_running();
        return set_status(ctx.library, GameStatus{K::ReadyToInstall, 0.0f, {}});
    }
    // The release is copied while the entry is still unchanged, and the status is set before the
    // task starts, so the library already shows Installing when the worker begins.
    const ManifestRelease release = clone_release(*entry.release);
    set_status(ctx.library, GameStatus{K::Installing, 0.0f, {}});
    spawn_install_task(ctx.workers, package, release, ctx.tasks.sender);
}

void apply(TaskContext& ctx, task::DownloadFinished& message) {
    if (auto* error = std::get_if<std::string>(&message.result)) {
        log::warn(lines::kDownloadFailed, kId, *error);
        // The update mark ends with the failed attempt; left set, it would let a later download
        // install without the player's press.
        set_is_update(ctx, false);
        return set_status(ctx.library, GameStatus::failed(std::move(*error)));
    }
    const auto& package = std::get<std::filesystem::path>(message.result);
    log::info(lines::kDownloaded, kId, path_text(package));
    // Stored before the install is decided. From here job_in_progress holds, even while the status
    // is only ReadyToInstall, until a successful install clears the package.
    write_if_neq(ctx.library, [](auto& l) -> auto& { return entry_of(l).downloaded_package; }, package);
    install_or_wait(ctx, package);
}

void apply(TaskContext& ctx, task::InstallFinished& message) {
    if (auto* error = std::get_if<std::string>(&message.result)) {
        log::warn(lines::kInstallFailed, kId, *error);
        // The package stays, so the retry installs it again without a new download.
        write_if_neq(ctx.library, [](auto& l) -> auto& { return entry_of(l).installed; }, load_installed_info());
        set_is_update(ctx, false);
        return set_status(ctx.library, GameStatus::failed(std::move(*error)));
    }
    auto& record = std::get<InstalledInfo>(message.result);
    // Logged before the record is moved into the library below.
    log::info(lines::kInstalled, kId, record.version);
    // The package must be gone and the new record in place before the status is derived:
    // derived_status answers ReadyToInstall as long as a package is stored.
    write_if_neq(ctx.library, [](auto& l) -> auto& { return entry_of(l).downloaded_package; }, std::nullopt);
    set_is_update(ctx, false);
    write_if_neq(ctx.library, [](auto& l) -> auto& { return entry_of(l).installed; }, std::move(record));
    clear_status_if_changed(ctx.library);
}

void apply(TaskContext& ctx, const task::MaintenanceStatus& message) {
    // An unchanged report returns before the library is accessed for writing, so repeated probes
    // neither log nor write.
    if (ctx.entry().maintenance == message.maintenance) return;
    log::info(lines::kMaintenance, kId, message.maintenance ? "on" : "off");
    entry_of(*ctx.library).maintenance = message.maintenance;
}

void apply(TaskContext& ctx, const task::LauncherUpdateProgress& message) {
    // Late progress must not overwrite a Staged or Failed state.
    if (ctx.read().launcher_update.kind != LauncherUpdateState::Kind::Downloading) return;
    write_if_neq(ctx.library, [](auto& l) -> auto& { return l.launcher_update; },
                 LauncherUpdateState{LauncherUpdateState::Kind::Downloading, message.fraction, {}});
}

void apply(TaskContext& ctx, task::LauncherUpdateFinished& message) {
    if (message.error) {
        log::warn(lines::kLauncherUpdateFailed, *message.error);
        // Failed is not Idle, so job_in_progress keeps refreshed manifests out until the
        // launcher's update state is Idle again.
        return write_if_neq(ctx.library, [](auto& l) -> auto& { return l.launcher_update; },
                            LauncherUpdateState{LauncherUpdateState::Kind::Failed, 0.0f, std::move(*message.error)});
    }
    log::info(lines::kLauncherStaged);
    write_if_neq(ctx.library, [](auto& l) -> auto& { return l.launcher_update; },
                 LauncherUpdateState{LauncherUpdateState::Kind::Staged, 0.0f, {}});
    // The frame's other messages are still applied; the application ends after the frame.
    ctx.exit.send(engine::AppExit::success());
}

}  // namespace

void poll_game_tasks(engine::ThreadPosts, engine::Res<GameTasks> tasks, engine::ResMut<GameLibrary> library,
                     engine::Res<GameWorkers> workers, engine::EventWriter<engine::AppExit> exit) {
    TaskContext ctx{library, *tasks, *workers, exit};
    // Held for the whole drain, so messages are taken and applied by one caller at a time.
    std::lock_guard lock(*tasks->receiver_lock);
    // Runs until the channel is empty, so a message that arrives during the drain is still applied
    // in this frame. Messages are passed as mutable because some overloads move their contents
    // out.
    while (auto received = tasks->receiver->try_recv())
        std::visit([&](auto& message) { apply(ctx, message); }, received.value());
}

}  // namespace tovik::games
