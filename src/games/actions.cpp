/*
 * Turns each press of the game's button into one step, chosen by the status the library holds at
 * that moment: fetch the manifest again, download, install, check the session or update the
 * launcher. The handlers read and change the library through a shared context, and slow work goes
 * to worker threads that get the task sender for their reports. A status change is written before
 * its worker starts, so a later press in the same run already sees it. Steps that need a release
 * copy it first, and missing data or a running client makes a step return without starting work.
 */
#include "games/actions.hpp"

#include <string_view>
#include <utility>

#include "core/config/service_address.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/client_guard.hpp"
#include "games/library_writes.hpp"
#include "platform/message_box.hpp"
#include "platform/process_info.hpp"

namespace tovik::games {
namespace {

namespace log = engine::log;
using namespace writes;
using K = GameStatus::Kind;

namespace lines {
constexpr std::string_view kValidatingSession = "Validating session before launching {}";
constexpr std::string_view kUpdatingLauncher = "Updating launcher {} -> {}";
}  // namespace lines

// The one role that may play while the game is in maintenance; the whole text, case-sensitive.
constexpr std::string_view kMaintenanceRole = "Ad";

// References to the system's parameters for one run, so it must not outlive the call. `entry()`
// looks the game up again each time and therefore shows earlier presses' changes, while
// `launch_pending` is fixed when the run starts.
struct ActionContext {
    engine::Commands& commands;
    engine::ResMut<GameLibrary>& library;
    const GameTasks& tasks;
    const GameWorkers& workers;
    const core::LauncherConfig& config;
    const core::ServerConfig& server;
    const networking::NetworkClient& client;
    engine::ResMut<session::SessionData>& session;
    bool launch_pending;

    const GameLibrary& read() const { return library.get(); }
    const GameEntry& entry() const { return entry_of(library.get()); }
};

// The title is a translation key, but the text is shown as given, so it must be translated
// already.
void info_box_text(std::string_view title_key, std::string text) {
    platform::show_message_box_async(locale::translate(title_key), std::move(text),
                                     platform::MessageBoxKind::Information);
}

void info_box(std::string_view title_key, std::string_view text_key) {
    platform::show_message_box_async(locale::translate(title_key), locale::translate(text_key),
                                     platform::MessageBoxKind::Information);
}

// Unavailable: only a failed fetch is worth trying again; a manifest without the game is an answer.
void retry_manifest(ActionContext& ctx) {
    if (!ctx.read().manifest_error) return;
    // Both inputs change before the status is recomputed, so the new status reflects a check under
    // way and no old error. With the error gone, a second press cannot pass the test above and
    // start another fetch.
    write_if_neq(ctx.library, [](auto& l) -> auto& { return l.checking; }, true);
    write_if_neq(ctx.library, [](auto& l) -> auto& { return l.manifest_error; }, std::nullopt);
    refresh_status_if_changed(ctx.library);
    spawn_manifest_fetch(ctx.workers, ctx.config, ctx.tasks.sender);
}

void start_download(ActionContext& ctx) {
    const GameEntry& entry = ctx.entry();
    if (!entry.release) return;
    // A copy, because the job takes ownership of the release and runs on another thread while the
    // library can go on changing.
    ManifestRelease release = clone_release(*entry.release);
    if (game_client_running()) return refuse_install_client_running();
    // Read before the status becomes Downloading, which would erase the difference. The stored
    // flag outlives that change, and start_install uses it later to leave out the first-install
    // notice.
    const bool is_update = entry.status.kind == K::UpdateAvailable;
    write_if_neq(ctx.library, [](auto& l) -> auto& { return entry_of(l).is_update; }, is_update);
    set_status(ctx.library, GameStatus::downloading(0.0f));
    DownloadJob job{ctx.tasks.sender, std::move(release), ctx.config.allow_insecure_http, GameTimings{},
                    std::string(core::service_ca_file())};
    // The lambda is mutable so that the job can be moved on into the worker's body; a const
    // capture would be copied instead.
    spawn_worker([body = ctx.workers.download, job = std::move(job)]() mutable { body(std::move(job)); });
}

void start_install(ActionContext& ctx) {
    const GameEntry& entry = ctx.entry();
    // Needs both the package on disk and the release it came from; with either one missing the
    // press does nothing.
    if (!entry.downloaded_package || !entry.release) return;
    const bool is_update = entry.is_update;
    std::filesystem::path package = *entry.downloaded_package;
    ManifestRelease release = clone_release(*entry.release);
    if (game_client_running()) return refuse_install_client_running();
    // Only a notice: the install goes on at once.
    if (!is_update) {
        const InstallNotice notice = install_notice(platform::system_family(), core::default_game_install_dir());
        info_box_text(notice.title_key, notice.text);
    }
    set_status(ctx.library, GameStatus{K::Installing, 0.0f, {}});
    spawn_install_task(ctx.workers, std::move(package), release, ctx.tasks.sender);
}

// A session without a status counts as no role, so maintenance blocks it.
bool role_may_play_in_maintenance(const session::SessionData& session) {
    return session.status && *session.status == kMaintenanceRole;
}

// A check still waiting for an unreachable server is replaced; one the server is answering is not.
bool connection_retrying(const networking::NetworkClient& client) { return client.retrying && client.retrying->load(); }

// Sends a session check and leaves a pending mark; no client is started here. The tests run in
// order, and the first that applies ends the press: maintenance, a check being answered, a client
// known to the library, a client found by its mutex, no refresh token. The last two tell the
// player why; the others are silent.
void play(ActionContext& ctx) {
    if (ctx.entry().maintenance && !role_may_play_in_maintenance(ctx.session.get())) return;
    // With a launch pending and `retrying` false the press is dropped; with `retrying` true it
    // goes on and sends a new check.
    if (ctx.launch_pending && !connection_retrying(ctx.client)) return;
    if (ctx.read().any_client_running()) return;
    if (game_client_running()) return refuse_launch_client_running();
    if (!ctx.session.get().refresh_token) return info_box("game-login-required-title", "game-login-required");
    log::info(lines::kValidatingSession, GameId::id_text);
    // The quick-access button shows its loading animation while the check runs.
    if (!ctx.session.get().refreshing) ctx.session->refreshing = true;
    // A connection task that has ended drops the request; there is nobody to tell.
    (void)ctx.client.requests.send(networking::request::RefreshSession{*ctx.session.get().refresh_token,
                                                                       ctx.server.host, ctx.server.port});
    // Deferred: a second press in this frame does not see it yet and sends its own check.
    ctx.commands.insert_resource(PendingLaunch{});
}

void update_launcher(ActionContext& ctx) {
    using U = LauncherUpdateState::Kind;
    const GameLibrary& library = ctx.read();
    // A download under way or an update already staged is left alone, so repeated presses start no
    // second worker.
    if (library.launcher_update.kind == U::Downloading || library.launcher_update.kind == U::Staged) return;
    if (library.any_client_running()) return;
    if (!library.launcher_release) return;
    ManifestRelease release = clone_release(*library.launcher_release);
    log::info(lines::kUpdatingLauncher, launcher_version(), release.version);
    // Written before the worker starts: a second press in the same run finds Downloading and stops
    // at the first test.
    write_if_neq(ctx.library, [](auto& l) -> auto& { return l.launcher_update; },
                 LauncherUpdateState{U::Downloading, 0.0f, {}});
    LauncherUpdateJob job{ctx.tasks.sender, std::move(release), ctx.config.allow_insecure_http, GameTimings{},
                          std::string(core::service_ca_file())};
    spawn_worker([body = ctx.workers.launcher_update, job = std::move(job)]() mutable { body(std::move(job)); });
}

void handle_request(ActionContext& ctx) {
    // Clearing recomputes the status, and the switch reads it afresh. If a failed download leaves
    // UpdateAvailable, for example, this same press starts the download again; if the status is
    // still Failed, nothing happens.
    if (ctx.entry().status.kind == K::Failed) clear_status_if_changed(ctx.library);
    switch (ctx.entry().status.kind) {
        case K::Checking:
        case K::Downloading:
        case K::Installing:
        case K::Running:
        case K::Failed: return;
        case K::Unavailable: return retry_manifest(ctx);
        case K::NotInstalled:
        case K::UpdateAvailable: return start_download(ctx);
        case K::ReadyToInstall: return start_install(ctx);
        case K::Ready: return play(ctx);
        case K::LauncherUpdate: return update_launcher(ctx);
    }
}

}  // namespace

InstallNotice install_notice(platform::SystemFamily system, const std::filesystem::path& game_folder) {
    // The Windows text walks through the system's own security tools and its drive root; elsewhere
    // the game lies in the user's data folder, which the text names.
    if (system == platform::SystemFamily::Windows) return {"install-threat-title", locale::translate("install-threat-body")};
    return {"install-threat-title",
            locale::translate("install-threat-body-linux", locale::FluentArgs{{"folder", game_folder.string()}})};
}

void handle_game_actions(engine::Commands commands, engine::EventReader<GameActionRequest> requests,
                         engine::ResMut<GameLibrary> library, engine::Res<GameTasks> tasks,
                         engine::Res<GameWorkers> workers, engine::Res<core::LauncherConfig> config,
                         engine::Res<core::ServerConfig> server, engine::Res<networking::NetworkClient> client,
                         engine::ResMut<session::SessionData> session,
                         std::optional<engine::Res<PendingLaunch>> pending_launch) {
    ActionContext ctx{commands, library, *tasks, *workers, *config, *server, *client, session,
                      pending_launch.has_value()};
    // The request's content is not used: each one counts as a press for the single game entry.
    for ([[maybe_unused]] const GameActionRequest& request : requests.read()) handle_request(ctx);
}

}  // namespace tovik::games
