#pragma once
// The game task systems on a headless app: the library set up by hand, workers that record the
// jobs they were given, the connection's requests read back from its channel, the boxes recorded,
// and a game client "running" by holding its machine-wide mutex in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/app/app.hpp"
#include "games/client_guard.hpp"
#include "games/events.hpp"
#include "games/jobs.hpp"
#include "games/library.hpp"
#include "games/plugin.hpp"
#include "games/task_systems.hpp"
#include "networking/client.hpp"
#include "platform/fake/recording_message_boxes.hpp"
#include "platform/named_mutex.hpp"
#include "session/session_data.hpp"

namespace tovik::games::testing {

using K = GameStatus::Kind;
using U = LauncherUpdateState::Kind;

// The jobs the fake workers were handed; the workers run on threads of their own.
struct StartedJobs {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DownloadJob> downloads;
    std::vector<InstallJob> installs;
    std::vector<LauncherUpdateJob> launcher_updates;
    std::vector<ManifestFetchJob> manifest_fetches;

    template <class Job>
    void add(std::vector<Job> StartedJobs::*list, Job job) {
        std::lock_guard lock(mutex);
        (this->*list).push_back(std::move(job));
        changed.notify_all();
    }
    std::size_t total() const { return downloads.size() + installs.size() + launcher_updates.size() + manifest_fetches.size(); }
};

struct JobCounts {
    std::size_t downloads = 0, installs = 0, launcher_updates = 0, manifest_fetches = 0;
    friend bool operator==(const JobCounts&, const JobCounts&) = default;
    friend std::ostream& operator<<(std::ostream& out, const JobCounts& c) {
        return out << "downloads " << c.downloads << ", installs " << c.installs << ", launcher updates "
                   << c.launcher_updates << ", manifest fetches " << c.manifest_fetches;
    }
};

inline GameWorkers recording_workers(const std::shared_ptr<StartedJobs>& jobs) {
    GameWorkers workers;
    workers.download = [jobs](DownloadJob job) { jobs->add(&StartedJobs::downloads, std::move(job)); };
    workers.install = [jobs](InstallJob job) { jobs->add(&StartedJobs::installs, std::move(job)); };
    workers.launcher_update = [jobs](LauncherUpdateJob job) { jobs->add(&StartedJobs::launcher_updates, std::move(job)); };
    workers.manifest_fetch = [jobs](ManifestFetchJob job) { jobs->add(&StartedJobs::manifest_fetches, std::move(job)); };
    return workers;
}

// The game client's mutex, held for the life of the object (as a running client holds it).
class GameClientRunning {
public:
    GameClientRunning() {
        auto created = platform::create_named_mutex(kClientMutexName);
        EXPECT_TRUE(created.has_value()) << "another process holds the game client's mutex";
        if (created) mutex_ = std::move(created.value());
    }

private:
    std::unique_ptr<platform::NamedMutex> mutex_;
};

inline ManifestRelease release(std::string version, std::string_view arch = kBuildArch) {
    ManifestRelease r;
    r.version = std::move(version);
    r.url = "https://releases.test/ulmora-" + r.version + ".zip";
    r.sha256 = std::string(64, 'a');
    r.exe = "ulmora-client.exe";
    r.arch = arch;
    r.size = 1024;
    return r;
}

inline InstalledInfo installed(std::string version) {
    return InstalledInfo{std::move(version), "ulmora-client.exe", 1'700'000'000, std::string(kBuildArch)};
}

// Counts the frames in which the library was marked changed (this probe runs after both systems).
struct LibraryChanges {
    int frames = 0;
    bool last = false;
};
inline void watch_library(engine::Res<GameLibrary> library, engine::ResMut<LibraryChanges> changes) {
    changes->last = library.is_changed();
    if (changes->last) ++changes->frames;
}

struct GameApp {
    engine::App app;
    platform::fake::RecordingMessageBoxes boxes;
    std::shared_ptr<StartedJobs> jobs = std::make_shared<StartedJobs>();
    engine::Receiver<networking::NetworkRequest> requests{nullptr};

    explicit GameApp(GameLibrary library = GameLibrary{}) {
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
        networking::NetworkClient client;
        auto [tx, rx] = engine::channel<networking::NetworkRequest>();
        client.requests = std::move(tx);  // the real connection task ends once it loses its sender
        requests = std::move(rx);
        app.insert_resource(std::move(client));
        app.insert_resource(std::move(library));
        app.init_resource<GameTasks>();
        app.insert_resource(recording_workers(jobs));
        core::LauncherConfig config;
        config.manifest_url = "https://releases.test/manifest.json";
        config.allow_insecure_http = true;
        app.insert_resource(std::move(config));
        app.insert_resource(core::ServerConfig{"login.test", 5100});
        app.init_resource<session::SessionData>();
        app.add_event<GameActionRequest>();
        app.init_resource<LibraryChanges>();
        add_task_systems(app);
        app.add_systems(engine::PostUpdate, watch_library);
        app.update();
        app.world().resource_mut<LibraryChanges>()->frames = 0;
    }

    engine::World& world() { return app.world(); }
    // Reading does not mark the library changed; edit() does.
    const GameLibrary& library() { return *world().resource<GameLibrary>(); }
    GameLibrary& edit() { return *world().resource_mut<GameLibrary>(); }
    const GameEntry& entry() { return library().game_entry(GameId::ulmora()); }
    const GameStatus& status() { return entry().status; }
    const session::SessionData& session() { return *world().resource<session::SessionData>(); }
    session::SessionData& edit_session() { return *world().resource_mut<session::SessionData>(); }
    const LibraryChanges& changes() { return *world().resource<LibraryChanges>(); }
    bool launch_pending() { return world().has_resource<PendingLaunch>(); }
    void set_retrying(bool on) { world().resource_mut<networking::NetworkClient>()->retrying->store(on); }

    void send(GameTaskMessage message) { (void)world().resource<GameTasks>()->sender.send(std::move(message)); }
    // Presses the action button `times` times within one frame, then runs the frame.
    void press(int times = 1) {
        for (int i = 0; i < times; ++i) world().send_event(GameActionRequest{});
        app.update();
    }

    std::vector<networking::NetworkRequest> sent_requests() {
        std::vector<networking::NetworkRequest> out;
        while (auto r = requests.try_recv()) out.push_back(std::move(r.value()));
        return out;
    }

    // Waits until the workers were handed `expected`, then a moment longer for any job too many.
    JobCounts started(const JobCounts& expected = {}) {
        std::unique_lock lock(jobs->mutex);
        const std::size_t want = expected.downloads + expected.installs + expected.launcher_updates +
                                 expected.manifest_fetches;
        jobs->changed.wait_for(lock, std::chrono::seconds(5), [&] { return jobs->total() >= want; });
        jobs->changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return jobs->total() > want; });
        return {jobs->downloads.size(), jobs->installs.size(), jobs->launcher_updates.size(),
                jobs->manifest_fetches.size()};
    }

    // Asynchronous boxes arrive from their own threads: wait for `n`, then a moment for any more.
    std::vector<platform::fake::ShownBox> shown_boxes(std::size_t n) {
        boxes.wait_for(n);
        boxes.wait_for(n + 1, std::chrono::milliseconds(50));
        return boxes.shown();
    }
};

inline std::string tr(std::string_view key) { return locale::translate(key); }

}  // namespace tovik::games::testing
