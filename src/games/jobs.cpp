/*
 * Packs a worker's inputs into a job by value, copies the matching body out of GameWorkers and
 * moves both into a detached thread, so the caller's config, release and worker table may change
 * once the call returns.
 */
#include "games/jobs.hpp"

#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/config/service_address.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"

namespace tovik::games {

void spawn_worker(std::function<void()> fn) {
    try {
        std::thread(std::move(fn)).detach();
    } catch (const std::system_error& e) {
        // Only a failed thread start lands here; an exception that leaves fn does so on the new
        // thread and ends the program through std::terminate.
        engine::log::error("Failed to start a worker thread: {}", e.what());
        std::abort();
    }
}

void spawn_manifest_fetch(const GameWorkers& workers, const core::LauncherConfig& config,
                          const engine::Sender<GameTaskMessage>& tasks) {
    ManifestFetchJob job{tasks, config.manifest_url, config.allow_insecure_http, GameTimings{},
                         std::string(core::service_ca_file())};
    spawn_worker([body = workers.manifest_fetch, job = std::move(job)]() mutable { body(std::move(job)); });
}

void spawn_install_task(const GameWorkers& workers, std::filesystem::path package, const ManifestRelease& release,
                        const engine::Sender<GameTaskMessage>& tasks) {
    InstallJob job{tasks, std::move(package), clone_release(release)};
    spawn_worker([body = workers.install, job = std::move(job)]() mutable { body(std::move(job)); });
}

}  // namespace tovik::games
