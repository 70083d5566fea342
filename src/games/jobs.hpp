#pragma once
// The worker jobs of the game side: what each is given, and the bodies that run them. Every job
// runs on an unnamed thread of its own, owns copies of its inputs and reports only through its
// copy of the game-task sender. GameWorkers holds the bodies the systems start, so tests run the
// systems against fakes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/config/resources.hpp"
#include "games/library.hpp"
#include "games/timings.hpp"
#include "networking/status.hpp"
#include "platform/swap_script.hpp"

namespace tovik::games {

struct ManifestFetchJob {
    engine::Sender<GameTaskMessage> tasks;
    std::string manifest_url;
    bool allow_insecure_http = false;
    GameTimings timings{};
    // Empty: the system's certificate authorities. The launcher passes its service's
    // (core::service_ca_file: empty in the real program, the build folder's authority in the
    // loopback ones); tests name the authority of their loopback HTTPS server here.
    std::string ca_file;
};

struct DownloadJob {
    engine::Sender<GameTaskMessage> tasks;
    ManifestRelease release;
    bool allow_insecure_http = false;
    GameTimings timings{};
    // Empty: the system's certificate authorities, as for the manifest fetch.
    std::string ca_file;
};

struct InstallJob {
    engine::Sender<GameTaskMessage> tasks;
    std::filesystem::path package;
    ManifestRelease release;
};

struct LauncherUpdateJob {
    engine::Sender<GameTaskMessage> tasks;
    ManifestRelease release;
    bool allow_insecure_http = false;
    GameTimings timings{};
    // Empty: the system's certificate authorities, as for the manifest fetch.
    std::string ca_file{};
    // Starts the swap script with the given creation flags; tests start none.
    std::function<base::Result<void, std::string>(const platform::SwapScriptPaths&, std::uint32_t)> spawn_swap =
        platform::spawn_swap_script;
};

struct RegisterInstalledJob {
    std::vector<InstalledInfo> installed;
};

// The bodies: one ManifestResult per fetch; DownloadProgress then one DownloadFinished; one
// InstallFinished; LauncherUpdateProgress then one LauncherUpdateFinished; the registration
// reports nothing.
void run_manifest_fetch(ManifestFetchJob job);
void run_download_task(DownloadJob job);
void run_install_task(InstallJob job);
void run_launcher_update(LauncherUpdateJob job);
void run_register_installed(RegisterInstalledJob job);

// Resource: the bodies the game systems start.
struct GameWorkers {
    std::function<void(ManifestFetchJob)> manifest_fetch = run_manifest_fetch;
    std::function<void(DownloadJob)> download = run_download_task;
    std::function<void(InstallJob)> install = run_install_task;
    std::function<void(LauncherUpdateJob)> launcher_update = run_launcher_update;
    std::function<void(RegisterInstalledJob)> register_installed = run_register_installed;
    std::function<void(networking::ServerStatusJob)> status_probe = networking::server_status_thread;
};

// Starts fn on an unnamed thread with the default stack size, not joined; a system that refuses
// the thread ends the program.
void spawn_worker(std::function<void()> fn);

void spawn_manifest_fetch(const GameWorkers& workers, const core::LauncherConfig& config,
                          const engine::Sender<GameTaskMessage>& tasks);
void spawn_install_task(const GameWorkers& workers, std::filesystem::path package, const ManifestRelease& release,
                        const engine::Sender<GameTaskMessage>& tasks);

}  // namespace tovik::games
