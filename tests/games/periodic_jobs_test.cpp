// The game jobs that run without the player, on a frame clock the test moves: the first fetch or
// the development client, the failed-swap report, the installed-apps registration, and the three
// timers. The worker bodies are fakes that record what they were given; the probe's fake holds
// its in-flight flag until the test ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/config/resources.hpp"
#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/app/app.hpp"
#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "games/jobs.hpp"
#include "games/library.hpp"
#include "games/periodic_jobs.hpp"
#include "games/plugin.hpp"
#include "games/self_update_paths.hpp"
#include "games/timings.hpp"
#include "platform/fake/recording_message_boxes.hpp"
#include "platform/message_box.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik::games {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::log::Level;
using Kind = GameStatus::Kind;

// Creates the parent folders first, because the game folder and the marker's folder don't exist at
// the start of a test.
void write_file(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::size_t>(text.size()));
}

// What the fake worker bodies were given, in the order their threads ran.
struct Recorder {
    // Held while the lists are changed or measured, as the worker bodies run on other threads.
    // Tests read list elements directly after a count call has let the list settle.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ManifestFetchJob> fetches;
    std::vector<networking::ServerStatusJob> probes;
    std::vector<RegisterInstalledJob> registrations;

    template <class T>
    void add(std::vector<T>& list, T job) {
        // The notification follows each addition, so a waiting test looks at the count again at
        // once and doesn't sit out its time limit.
        std::lock_guard lock(mutex);
        list.push_back(std::move(job));
        changed.notify_all();
    }
    // Waits until the list holds n jobs, then a little longer so that one too many shows as well.
    template <class T>
    std::size_t settled_size(const std::vector<T>& list, std::size_t n) {
        std::unique_lock lock(mutex);
        // Gives up after five seconds; the caller then sees too small a count and fails instead of
        // hanging. With n at 0 the condition holds immediately, and just the short pause below is
        // left to catch an unwanted job.
        changed.wait_for(lock, 5s, [&] { return list.size() >= n; });
        // The lock is released during the pause, or a surplus worker could not add its job and
        // would go unseen.
        lock.unlock();
        std::this_thread::sleep_for(30ms);
        lock.lock();
        return list.size();
    }
    std::size_t fetch_count(std::size_t expected) { return settled_size(fetches, expected); }
    std::size_t probe_count(std::size_t expected) { return settled_size(probes, expected); }
    std::size_t registration_count(std::size_t expected) { return settled_size(registrations, expected); }
    // The running probe ends as the real one does: its flag is cleared last.
    void finish_probe(std::size_t index) {
        // The probe must have been recorded already, since at() throws for an index out of range.
        // Clearing the flag is what lets the probe system start the next one.
        std::lock_guard lock(mutex);
        probes.at(index).in_flight->store(false);
    }
};

// The bodies hold the recorder by shared pointer, so a thread that still runs when the test object
// is gone writes to a live recorder. The three bodies at the end fail the test if they are started
// at all.
GameWorkers fake_workers(const std::shared_ptr<Recorder>& recorder) {
    GameWorkers workers;
    workers.manifest_fetch = [recorder](ManifestFetchJob job) { recorder->add(recorder->fetches, std::move(job)); };
    workers.status_probe = [recorder](networking::ServerStatusJob job) {
        recorder->add(recorder->probes, std::move(job));
    };
    workers.register_installed = [recorder](RegisterInstalledJob job) {
        recorder->add(recorder->registrations, std::move(job));
    };
    workers.download = [](DownloadJob) { ADD_FAILURE() << "no download is started here"; };
    workers.install = [](InstallJob) { ADD_FAILURE() << "no install is started here"; };
    workers.launcher_update = [](LauncherUpdateJob) { ADD_FAILURE() << "no launcher update is started here"; };
    return workers;
}

// Counts the frames in which a system saw the library changed.
struct LibraryChanges {
    // Counts frames, not writes: several changes within one frame add one.
    int frames = 0;
};
// The flag is kept per system from frame to frame. It skips the first run, in which the inserted
// library counts as changed, so the count stays at 0 as long as later frames leave the library
// alone.
void count_library_changes(engine::Res<GameLibrary> library, engine::ResMut<LibraryChanges> changes,
                           engine::Local<bool> seen_insert) {
    // The insert itself counts as a change in the first frame.
    if (!*seen_insert) {
        *seen_insert = true;
        return;
    }
    if (library.is_changed()) ++changes->frames;
}

ManifestRelease release(std::string version) {
    ManifestRelease r;
    r.version = std::move(version);
    r.exe = "ulmora-client.exe";
    return r;
}

// A headless app with the five systems and the default game folder and launcher data folder
// redirected into the test's own.
struct PeriodicApp {
    tovik::testing::EnvGuard env;
    fs::path root = tovik::testing::make_temp_dir("periodic");
    fs::path game;
    // Time stands still unless a test advances this clock, which makes periods of minutes exact
    // and instant. Only the waits for worker threads use real time.
    engine::ManualClock clock;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // Held by pointer because it is made in build(), after the test has set up its files, and so
    // that the destructor can end it before the folder is deleted.
    std::unique_ptr<engine::App> app;

    PeriodicApp() {
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));  // first one takes
        // One variable steers the folders on Linux, the other on Windows; both are set so that the
        // same test runs on either.
        env.set("XDG_DATA_HOME", root.string().c_str());
        env.set("SystemDrive", root.string().c_str());
        // Must come after the variables are set, since the default folder is worked out from them.
        game = core::default_game_install_dir();
    }
    ~PeriodicApp() {
        // The app goes first, so that none of its systems or resources is left when the files are
        // removed.
        app.reset();
        std::error_code ec;
        // On Windows the launcher data folder is the system's own, outside the test's folder: a
        // marker a case left there would be reported by the next.
        fs::remove(swap_failed_marker_path(), ec);
        fs::remove_all(root, ec);
    }

    // Writes the client file as well as the record, so that the record describes something that is
    // really there.
    void install(std::string version = "1.0.0") {
        write_file(game / "ulmora-client.exe", "client");
        write_file(game / "installed.json", R"({"version":")" + version + R"(","exe":"ulmora-client.exe"})");
    }

    // Builds the app around this library and configuration; nothing runs yet. An installed record
    // in the library is put on disk too, unless the test wants the folder empty.
    void build(GameLibrary library, core::LauncherConfig config = {}, core::ServerConfig server = {},
               bool on_disk = true) {
        // Reads the library before it is moved into the app further down. With on_disk false the
        // library claims an installed game whose record doesn't exist, which is how the tests show
        // whether the folder is looked at.
        if (const auto& installed = library.game_entry(GameId::ulmora()).installed; installed && on_disk)
            install(installed->version);
        app = std::make_unique<engine::App>();
        app->add_plugin(engine::TimePlugin(clock.clocks()));
        app->insert_resource(std::move(library));
        app->insert_resource(std::move(config));
        app->insert_resource(std::move(server));
        app->insert_resource(GameTasks{});
        // The fakes go in before the systems first run, so no real download, probe or registration
        // is started.
        app->insert_resource(fake_workers(recorder));
        // Takes the default periods, which are 120 s for the refresh, 30 s for the probe and 2 s
        // for the record check. The times in the tests are worked out from these.
        app->init_resource<GameTimings>();
        app->init_resource<LibraryChanges>();
        add_periodic_systems(*app);
        app->add_systems(engine::PostUpdate, count_library_changes);
    }

    // A library past its first manifest: the game installed in `status`, its release known.
    static GameLibrary settled_library(Kind status) {
        // The installed version and the release are both 1.0.0, and checking is off, so that the
        // refresh period can start with the first frame.
        GameLibrary library;
        library.checking = false;
        GameEntry& entry = library.game_entry_mut(GameId::ulmora());
        entry.installed = InstalledInfo{"1.0.0", "ulmora-client.exe", 0, "x64"};
        entry.release = release("1.0.0");
        entry.status.kind = status;
        return library;
    }

    // The clock moves first and the frame runs after it, so a due instant exactly d ahead is
    // reached in this very frame.
    void frame_after(std::chrono::nanoseconds d) {
        clock.advance(d);
        app->update();
    }
    // Marks the library changed, as a system's write would.
    GameLibrary& library() { return *app->world().resource_mut<GameLibrary>(); }
    // Goes through library(), so even a plain read by this route marks the library changed. Use
    // seen_entry() where the count of changes matters.
    GameEntry& entry() { return library().game_entry_mut(GameId::ulmora()); }
    // Reads without marking.
    const GameLibrary& seen() { return *app->world().resource<GameLibrary>(); }
    const GameEntry& seen_entry() { return seen().game_entry(GameId::ulmora()); }
    // Fetches after the one start-up starts.
    std::size_t refreshes(std::size_t expected) { return recorder->fetch_count(expected + 1) - 1; }
    int changed_frames() { return app->world().resource<LibraryChanges>()->frames; }
};

// ---- the manifest refresh ------------------------------------------------------------------------

TEST(ManifestRefresh, fetches_every_period_and_leaves_its_timer_alone_while_a_result_is_pending) {
    PeriodicApp t;
    core::LauncherConfig config;
    config.manifest_url = "https://services.example/v1/updates/manifest";
    config.allow_insecure_http = true;
    t.build(PeriodicApp::settled_library(Kind::Ready), config);

    t.app->update();  // the first run only sets the due instant
    EXPECT_FALSE(t.seen().refresh_pending);
    // The due instant was set at 0 s for 120 s, so 119 s is the last whole second without a fetch.
    t.frame_after(119s);
    EXPECT_FALSE(t.seen().refresh_pending);
    // A baseline, so that the checks below count just the change made by the refresh and not those
    // of start-up.
    const int changed_before = t.changed_frames();
    t.frame_after(1s);
    EXPECT_TRUE(t.seen().refresh_pending);
    EXPECT_EQ(t.changed_frames(), changed_before + 1) << "the library changes only when the flag is set";
    // Two fetches in all: the one from start-up and this one.
    ASSERT_EQ(t.refreshes(1), 1u);
    EXPECT_EQ(t.recorder->fetches.back().manifest_url, config.manifest_url);
    EXPECT_TRUE(t.recorder->fetches.back().allow_insecure_http);

    // The result takes long: no second fetch, however much time passes.
    t.frame_after(120s);
    t.frame_after(120s);
    EXPECT_EQ(t.changed_frames(), changed_before + 1);
    // Its result came (at 360 s); the due instant of 240 s was never moved, so the next frame fetches.
    t.library().refresh_pending = false;
    t.frame_after(10ms);
    EXPECT_TRUE(t.seen().refresh_pending);
    t.library().refresh_pending = false;
    // The late fetch was at 360.01 s. That nothing happens at 479.01 s, and the next fetch comes
    // at 480.01 s, shows that the period starts anew and missed instants aren't made up.
    t.frame_after(119s);
    EXPECT_FALSE(t.seen().refresh_pending);
    t.frame_after(1s);
    EXPECT_TRUE(t.seen().refresh_pending);
    // The three are those at 120 s, 360.01 s and 480.01 s.
    EXPECT_EQ(t.refreshes(3), 3u);
}

TEST(ManifestRefresh, runs_only_while_nothing_is_in_progress_and_the_period_moves_on_regardless) {
    struct Case {
        const char* what;
        std::function<void(GameLibrary&)> set_up;
        bool fetches;
    };
    // Returns a function that sets the given status, so that the table can state a kind where
    // other cases need a change of their own.
    auto status = [](Kind kind) { return [kind](GameLibrary& l) { l.game_entry_mut(GameId::ulmora()).status.kind = kind; }; };
    // A running game doesn't hold the refresh back, but a failed one does, as do a package waiting
    // to be installed and a launcher update that is under way or has failed.
    const std::vector<Case> cases{
        {"Ready", status(Kind::Ready), true},
        {"Unavailable", status(Kind::Unavailable), true},
        {"NotInstalled", status(Kind::NotInstalled), true},
        {"UpdateAvailable", status(Kind::UpdateAvailable), true},
        {"Running", status(Kind::Running), true},
        {"LauncherUpdate", status(Kind::LauncherUpdate), true},
        {"Checking", status(Kind::Checking), false},
        {"Downloading", status(Kind::Downloading), false},
        {"ReadyToInstall", status(Kind::ReadyToInstall), false},
        {"Installing", status(Kind::Installing), false},
        {"Failed", status(Kind::Failed), false},
        {"a package waiting", [](GameLibrary& l) { l.game_entry_mut(GameId::ulmora()).downloaded_package = "p.zip"; },
         false},
        {"the launcher downloading",
         [](GameLibrary& l) { l.launcher_update.kind = LauncherUpdateState::Kind::Downloading; }, false},
        {"the launcher update failed", [](GameLibrary& l) { l.launcher_update.kind = LauncherUpdateState::Kind::Failed; },
         false},
    };
    for (const auto& c : cases) {
        PeriodicApp t;
        GameLibrary library = PeriodicApp::settled_library(Kind::Ready);
        c.set_up(library);
        t.build(std::move(library));
        t.app->update();
        t.frame_after(120s);
        EXPECT_EQ(t.seen().refresh_pending, c.fetches) << c.what;
        if (c.fetches) {
            EXPECT_EQ(t.refreshes(1), 1u) << c.what;
            continue;
        }
        // Lifted in the middle of the next period: the fetch waits for that period's end.
        GameLibrary& l = t.library();
        // All three possible hindrances are cleared, so the same steps serve each blocked case,
        // whichever it was.
        l.game_entry_mut(GameId::ulmora()).status.kind = Kind::Ready;
        l.game_entry_mut(GameId::ulmora()).downloaded_package.reset();
        l.launcher_update.kind = LauncherUpdateState::Kind::Idle;
        // The instant at 120 s was skipped and the next one set for 240 s. At 180 s nothing may
        // happen yet. This differs from a pending result, where the due instant stays and the
        // fetch follows at once.
        t.frame_after(60s);
        EXPECT_FALSE(t.seen().refresh_pending) << c.what;
        t.frame_after(60s);
        EXPECT_TRUE(t.seen().refresh_pending) << c.what;
        EXPECT_EQ(t.refreshes(1), 1u) << c.what;
    }
}

TEST(ManifestRefresh, waits_for_the_first_result_before_its_period_starts) {
    PeriodicApp t;
    GameLibrary library = PeriodicApp::settled_library(Kind::Ready);
    // Stands for a first fetch whose result has not come, so no due instant may be set yet.
    library.checking = true;
    t.build(std::move(library));
    t.app->update();
    t.frame_after(300s);
    EXPECT_FALSE(t.seen().refresh_pending);
    // The first result is in: the period counts from the next run.
    t.library().checking = false;
    t.frame_after(1s);
    // The flag fell after 300 s, and the run at 301 s sets the due instant to 421 s. So 420 s is
    // still too early and 421 s is right.
    t.frame_after(119s);
    EXPECT_FALSE(t.seen().refresh_pending);
    t.frame_after(1s);
    EXPECT_TRUE(t.seen().refresh_pending);
}

// ---- the server-status probe ---------------------------------------------------------------------

TEST(ServerStatusProbe, probes_in_the_first_frame_then_every_period_and_reports_maintenance) {
    PeriodicApp t;
    core::ServerConfig server;
    // Spaces and a tab around the name, which the job must not carry: it is expected to hold
    // "game.example".
    server.host = "  game.example \t";
    server.port = 6200;
    t.build(PeriodicApp::settled_library(Kind::Ready), {}, server);

    t.app->update();
    ASSERT_EQ(t.recorder->probe_count(1), 1u);
    // A copy, because the recorder's list may move its elements when the second probe is added,
    // and the job's flag is compared after that.
    const networking::ServerStatusJob job = t.recorder->probes[0];
    EXPECT_EQ(job.servers, (std::vector<std::pair<std::string, std::uint16_t>>{{"game.example", 6200}}));
    EXPECT_TRUE(job.in_flight->load()) << "set before the thread starts";

    // What the probe learns reaches the task channel.
    job.report(networking::ServerStatusReport{true});
    // The report goes through the job's own callback, and the channel is then read directly, since
    // nothing else in this app takes the message out.
    auto message = t.app->world().resource<GameTasks>()->receiver->try_recv();
    ASSERT_TRUE(message.has_value());
    ASSERT_TRUE(std::holds_alternative<task::MaintenanceStatus>(message.value()));
    EXPECT_TRUE(std::get<task::MaintenanceStatus>(message.value()).maintenance);

    // Without this the flag stays set and the probe due at 30 s would be held back.
    t.recorder->finish_probe(0);
    t.frame_after(29s);
    EXPECT_EQ(t.recorder->probe_count(1), 1u);
    t.frame_after(1s);
    ASSERT_EQ(t.recorder->probe_count(2), 2u);
    EXPECT_EQ(t.recorder->probes[1].in_flight, job.in_flight) << "one flag shared by every probe";
    EXPECT_EQ(t.changed_frames(), 0) << "the probe never touches the library";
}

TEST(ServerStatusProbe, a_probe_that_outlasts_the_period_delays_the_next_until_the_first_frame_after_it_ends) {
    PeriodicApp t;
    t.build(PeriodicApp::settled_library(Kind::Ready));
    t.app->update();
    ASSERT_EQ(t.recorder->probe_count(1), 1u);
    // Frames at 30 s, 60 s and 65 s pass with the flag still set, so the two due instants in
    // between start nothing.
    t.frame_after(30s);
    t.frame_after(30s);
    t.frame_after(5s);
    EXPECT_EQ(t.recorder->probe_count(1), 1u);

    t.recorder->finish_probe(0);  // at 65 s
    t.frame_after(16ms);
    ASSERT_EQ(t.recorder->probe_count(2), 2u);
    // The period counts from that start, not from the missed due instants.
    t.recorder->finish_probe(1);
    // The second probe started at 65.016 s, so the third is due at 95.016 s. At 94.016 s there
    // must be none; a schedule of fixed 30 s steps would have fired at 90 s.
    t.frame_after(29s);
    EXPECT_EQ(t.recorder->probe_count(2), 2u);
    t.frame_after(1s);
    EXPECT_EQ(t.recorder->probe_count(3), 3u);
}

TEST(ServerStatusProbe, a_blank_host_never_probes_and_its_period_still_runs) {
    // No text, a single space and a mix of white space all count as no host.
    for (std::string host : {"", " ", " \t\n "}) {
        PeriodicApp t;
        core::ServerConfig server;
        server.host = host;
        t.build(PeriodicApp::settled_library(Kind::Ready), {}, server);
        t.app->update();
        for (int i = 0; i < 4; ++i) t.frame_after(30s);
        EXPECT_EQ(t.recorder->probe_count(0), 0u) << '"' << host << '"';

        // A host that appears in the middle of a period is probed at the period's end.
        t.app->world().resource_mut<core::ServerConfig>()->host = "game.example";
        // The last period began at 120 s. The new host appears then, is still unprobed at 130 s
        // and is probed at 150 s; a host that was blank doesn't make the system probe at once.
        t.frame_after(10s);
        EXPECT_EQ(t.recorder->probe_count(0), 0u);
        t.frame_after(20s);
        EXPECT_EQ(t.recorder->probe_count(1), 1u);
    }
}

// ---- the removed-installation check --------------------------------------------------------------

TEST(RemovedInstallCheck, a_deleted_record_makes_the_game_not_installed_within_one_period_with_one_line) {
    struct Case {
        const char* what;
        bool release_known;
        bool checking;
        Kind expected;
    };
    // With the record gone, the status comes from what is known of the release: a known one gives
    // NotInstalled, otherwise Checking while the manifest is awaited and Unavailable once it is
    // in.
    const std::vector<Case> cases{
        {"release known", true, false, Kind::NotInstalled},
        {"no release, manifest in", false, false, Kind::Unavailable},
        {"no release, still checking", false, true, Kind::Checking},
    };
    for (const auto& c : cases) {
        PeriodicApp t;
        GameLibrary library = PeriodicApp::settled_library(Kind::Ready);
        library.checking = c.checking;
        if (!c.release_known) library.game_entry_mut(GameId::ulmora()).release.reset();
        t.build(std::move(library));
        engine::log::Capture log;

        t.app->update();  // the first check: the record still reads, nothing changes
        t.frame_after(2s);
        EXPECT_TRUE(t.seen_entry().installed) << c.what;
        EXPECT_EQ(t.changed_frames(), 0) << c.what << ": a record that reads leaves the library untouched";

        // Deleted just after the check at 2 s. The frame at 3 s still shows the game as installed,
        // and the check at 4 s notices.
        fs::remove(t.game / "installed.json");
        t.frame_after(1s);
        EXPECT_TRUE(t.seen_entry().installed) << c.what << ": not due yet";
        t.frame_after(1s);
        EXPECT_FALSE(t.seen_entry().installed) << c.what;
        EXPECT_EQ(t.seen_entry().status.kind, c.expected) << c.what;
        // Further checks at 6, 8 and 10 s find the record still gone but must not log it again.
        for (int i = 0; i < 3; ++i) t.frame_after(2s);
        int lines = 0;
        // The comparison gives 0 or 1, so the sum is the number of matching lines.
        for (const auto& line : log.lines()) lines += line.text == "ulmora is no longer installed";
        EXPECT_EQ(lines, 1) << c.what;
        EXPECT_TRUE(log.contains(Level::info, "ulmora is no longer installed"));
    }
}

TEST(RemovedInstallCheck, a_game_in_use_or_not_installed_from_the_folder_is_left_alone) {
    struct Case {
        const char* what;
        std::function<void(GameEntry&)> set_up;
    };
    auto status = [](Kind kind) { return [kind](GameEntry& e) { e.status.kind = kind; }; };
    // Each of these leaves the record check out: the game is running, being changed by the
    // launcher, or replaced by a development client. The disk holds no record in any case, so a
    // check that ran would change the entry.
    const std::vector<Case> cases{
        {"Running", status(Kind::Running)},
        {"Downloading", status(Kind::Downloading)},
        {"ReadyToInstall", status(Kind::ReadyToInstall)},
        {"Installing", status(Kind::Installing)},
        {"a development client", [](GameEntry& e) { e.dev_client = DevClient{"dev/client.exe", "dev"}; }},
    };
    for (const auto& c : cases) {
        PeriodicApp t;
        GameLibrary library = PeriodicApp::settled_library(Kind::Ready);
        c.set_up(library.game_entry_mut(GameId::ulmora()));
        // Copied now, as the library is moved into the app on the next line.
        const GameStatus before = library.game_entry(GameId::ulmora()).status;
        t.build(std::move(library), {}, {}, false);  // nothing on disk at all
        engine::log::Capture log;
        // The frames fall at 2, 4 and 6 s, which are three due instants of the record check.
        for (int i = 0; i < 3; ++i) t.frame_after(2s);
        EXPECT_TRUE(t.seen_entry().installed) << c.what;
        EXPECT_EQ(t.seen_entry().status, before) << c.what;
        EXPECT_FALSE(log.contains(Level::info, "ulmora is no longer installed")) << c.what;
        EXPECT_TRUE(log.lines().empty()) << c.what << ": the record is not even read";
    }

    // The client ended while the record was gone: the next check notices.
    PeriodicApp t;
    // Again without a record on disk. The running game keeps its entry at 2 s; once it is Ready,
    // the check at 4 s clears it.
    t.build(PeriodicApp::settled_library(Kind::Running), {}, {}, false);
    t.app->update();
    t.frame_after(2s);
    EXPECT_TRUE(t.seen_entry().installed);
    t.entry().status.kind = Kind::Ready;
    t.frame_after(2s);
    EXPECT_FALSE(t.seen_entry().installed);
    EXPECT_EQ(t.seen_entry().status.kind, Kind::NotInstalled);
}

// ---- the three timers together, in short frames -------------------------------------------------

// They sleep between their due instants; each must still be woken in the very frame its instant is
// reached, not one later.
TEST(PeriodicTimers, each_acts_in_the_frame_its_due_instant_is_reached_when_frames_are_short) {
    PeriodicApp t;
    core::ServerConfig server;
    server.host = "game.example";
    t.build(PeriodicApp::settled_library(Kind::Ready), {}, server);
    t.app->update();  // at 0: the first probe and the first record check; the refresh's period starts
    ASSERT_EQ(t.recorder->probe_count(1), 1u);
    // Ended at once, because a probe still in flight would put off the one due at 30 s.
    t.recorder->finish_probe(0);
    // Removed after the first record check at 0 s, so the check at 2 s is the first that can
    // notice.
    fs::remove(t.game / "installed.json");

    // The captured counter keeps its value between calls, so each call goes on from the last.
    // After frames_until(1900ms), a call with 2000ms runs a single frame, and a system woken one
    // frame late fails the next check.
    auto frames_until = [&t, now = 0ms](std::chrono::milliseconds until) mutable {
        for (; now < until; now += 100ms) t.frame_after(100ms);
    };
    frames_until(1900ms);
    EXPECT_TRUE(t.seen_entry().installed);
    frames_until(2000ms);
    EXPECT_FALSE(t.seen_entry().installed) << "the record check is due at 2 s";

    frames_until(29900ms);
    EXPECT_EQ(t.recorder->probe_count(1), 1u);
    frames_until(30000ms);
    EXPECT_EQ(t.recorder->probe_count(2), 2u) << "the probe is due at 30 s";

    // The game has been NotInstalled since 2 s, a status that doesn't hold back the refresh. The
    // second probe is never ended here, which has no effect on it either.
    frames_until(119900ms);
    EXPECT_FALSE(t.seen().refresh_pending);
    frames_until(120000ms);
    EXPECT_TRUE(t.seen().refresh_pending) << "the refresh is due at 120 s";
    EXPECT_EQ(t.refreshes(1), 1u);
}

// ---- start-up ------------------------------------------------------------------------------------

TEST(StartUp, a_failed_swap_is_reported_once_and_the_manifest_is_still_fetched) {
    PeriodicApp t;
    // Set up before the first frame, which is when the failure is reported.
    platform::fake::RecordingMessageBoxes boxes;
    engine::log::Capture log;
    const fs::path marker = swap_failed_marker_path();
    // The marker holds the exit code and a line end; the code has to come out as the bare number 8
    // in the log line and in the message.
    write_file(marker, "8\n");
    core::LauncherConfig config;
    config.manifest_url = "https://services.example/v1/updates/manifest";
    t.build(GameLibrary{}, config);
    t.app->update();

    EXPECT_TRUE(log.contains(Level::warning, "Previous launcher swap failed (robocopy exit code 8)"));
    const std::string text =
        "The launcher files could not be replaced (code 8). Close any program that may be using the launcher folder "
        "and try again; if it keeps failing, reinstall with the installer.";
    // Waits for the box to be recorded before the list is copied, so the count below doesn't
    // depend on timing.
    ASSERT_TRUE(boxes.wait_for(1));
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Error");
    EXPECT_EQ(shown[0].text, text);
    EXPECT_EQ(shown[0].style, platform::message_box_style(platform::MessageBoxKind::Error));
    // The same text stays in the library as a failed launcher update, so the message remains
    // available after the box is closed.
    EXPECT_EQ(t.seen().launcher_update, (LauncherUpdateState{LauncherUpdateState::Kind::Failed, 0.0f, text}));
    // Deleting the marker is what limits the report to one start.
    EXPECT_FALSE(fs::exists(marker));
    // A failed launcher update holds back the periodic refresh, but the first fetch at start-up
    // must go ahead in spite of it.
    ASSERT_EQ(t.recorder->fetch_count(1), 1u);
    EXPECT_EQ(t.recorder->fetches[0].manifest_url, config.manifest_url);
    EXPECT_TRUE(t.seen().checking) << "checking until the result comes";
}

TEST(StartUp, without_a_marker_the_fetch_starts_and_nothing_is_shown) {
    PeriodicApp t;
    platform::fake::RecordingMessageBoxes boxes;
    t.build(GameLibrary{});
    t.app->update();
    ASSERT_EQ(t.recorder->fetch_count(1), 1u);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(t.seen().launcher_update.kind, LauncherUpdateState::Kind::Idle);
}

TEST(StartUp, development_mode_fetches_nothing_ever_and_points_the_game_at_the_local_build) {
    struct Case {
        const char* what;
        int dev_mode;
        bool source_folder;
        bool installed;
        Kind expected;
    };
    // Mode 1 needs a source folder to use a local client; without one, and in mode 2, the outcome
    // depends on whether the game is installed. A local client takes precedence over an installed
    // game.
    const std::vector<Case> cases{
        {"local client", 1, true, false, Kind::Ready},
        {"local client beside an installed game", 1, true, true, Kind::Ready},
        {"mode 1 without a folder, not installed", 1, false, false, Kind::Unavailable},
        {"mode 2, installed", 2, true, true, Kind::Ready},
        {"mode 2, not installed", 2, true, false, Kind::Unavailable},
    };
    for (const auto& c : cases) {
        PeriodicApp t;
        platform::fake::RecordingMessageBoxes boxes;
        engine::log::Capture log;
        write_file(swap_failed_marker_path(), "8\n");  // not read in development mode
        if (c.installed) t.install();
        // The folder is named but never created, so the expected Ready comes from the
        // configuration alone and not from finding a built client.
        const fs::path source = t.root / "client-src";
        core::LauncherConfig config;
        config.dev_mode = c.dev_mode;
        if (c.source_folder) config.dev_client_dir = source;
        GameLibrary library;
        // An old error that start-up has to clear in each of the modes.
        library.manifest_error = "left from before";
        if (c.installed) library.game_entry_mut(GameId::ulmora()).installed = InstalledInfo{"1.0.0", "ulmora-client.exe", 0, "x64"};
        t.build(std::move(library), config);
        t.app->update();

        EXPECT_EQ(t.seen_entry().status.kind, c.expected) << c.what;
        EXPECT_FALSE(t.seen().checking) << c.what;
        EXPECT_FALSE(t.seen().manifest_error) << c.what;
        // The one combination in which the entry points at a local build; the other cases must
        // leave dev_client empty.
        const bool local = c.dev_mode == 1 && c.source_folder;
        ASSERT_EQ(t.seen_entry().dev_client.has_value(), local) << c.what;
        if (local) {
            const fs::path exe = source / "build" / "debug" / "ulmora-client.exe";
            EXPECT_EQ(t.seen_entry().dev_client->executable, exe);
            EXPECT_EQ(t.seen_entry().dev_client->folder, source);
            EXPECT_TRUE(log.contains(Level::info, "DEV: ulmora opens the local build " + exe.string())) << c.what;
        }
        // Twelve minutes in steps of a whole refresh period. Six chances to fetch pass, and
        // neither the flag nor the recorder may show one.
        for (int i = 0; i < 6; ++i) t.frame_after(120s);
        EXPECT_FALSE(t.seen().refresh_pending) << c.what;
        EXPECT_EQ(t.recorder->fetch_count(0), 0u) << c.what;
        // The marker is left in place, so the failure isn't lost and can still be reported by a
        // start outside development mode.
        EXPECT_TRUE(fs::exists(swap_failed_marker_path())) << c.what;
        EXPECT_TRUE(boxes.shown().empty()) << c.what;
        EXPECT_EQ(t.seen().launcher_update.kind, LauncherUpdateState::Kind::Idle) << c.what;
    }
}

TEST(StartUp, only_an_installed_game_without_a_development_client_is_registered) {
    struct Case {
        const char* what;
        bool installed;
        bool dev_client;
        bool registered;
    };
    const std::vector<Case> cases{
        {"installed", true, false, true},
        {"not installed", false, false, false},
        {"installed, development client", true, true, false},
    };
    for (const auto& c : cases) {
        PeriodicApp t;
        GameLibrary library;
        GameEntry& entry = library.game_entry_mut(GameId::ulmora());
        // The size and arch differ from the values used elsewhere, so the comparison below shows
        // that the whole record is handed on and not rebuilt from defaults.
        const InstalledInfo record{"1.0.0", "ulmora-client.exe", 5, "arm64"};
        if (c.installed) entry.installed = record;
        if (c.dev_client) entry.dev_client = DevClient{"dev/client.exe", "dev"};
        t.build(std::move(library));
        t.app->update();
        // For the cases that expect none, the count call waits just the short pause and then must
        // still find an empty list.
        ASSERT_EQ(t.recorder->registration_count(c.registered ? 1 : 0), c.registered ? 1u : 0u) << c.what;
        if (c.registered) {
            EXPECT_EQ(t.recorder->registrations[0].installed, std::vector<InstalledInfo>{record});
        }
    }
}

// ---- the plug-in ---------------------------------------------------------------------------------

TEST(GamesPluginBuild, creates_what_is_missing_and_keeps_what_a_caller_put_in) {
    tovik::testing::EnvGuard env;
    const fs::path root = tovik::testing::make_temp_dir("plugin");
    env.set("XDG_DATA_HOME", root.string().c_str());
    env.set("SystemDrive", root.string().c_str());
    // Worked out after the variables are set, and the files are written before the plug-in is
    // added, because the plug-in reads the folder while it is being built.
    const fs::path game = core::default_game_install_dir();
    write_file(game / "ulmora-client.exe", "client");
    write_file(game / "installed.json", R"({"version":"3.1.4","exe":"ulmora-client.exe"})");
    {
        engine::App app;
        app.add_plugin(GamesPlugin{});
        engine::World& world = app.world();
        const GameLibrary& library = *world.resource<GameLibrary>();
        ASSERT_TRUE(library.game_entry(GameId::ulmora()).installed) << "read during the build";
        EXPECT_EQ(library.game_entry(GameId::ulmora()).installed->version, "3.1.4");
        // An installed game still starts as Checking, since no frame has run and no manifest has
        // come.
        EXPECT_EQ(library.game_entry(GameId::ulmora()).status.kind, Kind::Checking);
        EXPECT_TRUE(world.has_resource<GameTasks>());
        EXPECT_TRUE(world.has_resource<ExternalGameWatch>());
        EXPECT_TRUE(world.has_resource<GameWorkers>());
        // The timer tests in this group are written for these three defaults and have to change
        // along with them.
        EXPECT_EQ(world.resource<GameTimings>()->manifest_refresh, 120s);
        EXPECT_EQ(world.resource<GameTimings>()->status_probe, 30s);
        EXPECT_EQ(world.resource<GameTimings>()->removed_check, 2s);
    }
    {
        engine::App app;
        GameLibrary mine;
        mine.bundle_version = "mine";
        GameTasks tasks;
        // A second handle to the channel, taken before tasks is moved away, so that the resource
        // can be compared with it afterwards.
        auto receiver = tasks.receiver;
        GameTimings timings;
        timings.removed_check = 7s;
        app.insert_resource(std::move(mine));
        app.insert_resource(std::move(tasks));
        app.insert_resource(timings);
        app.add_plugin(GamesPlugin{});
        engine::World& world = app.world();
        EXPECT_EQ(world.resource<GameLibrary>()->bundle_version, "mine");
        // The record of version 3.1.4 is still on disk. That the caller's library has no installed
        // game shows that the plug-in left it alone and didn't read the folder into it.
        EXPECT_FALSE(world.resource<GameLibrary>()->game_entry(GameId::ulmora()).installed);
        EXPECT_EQ(world.resource<GameTasks>()->receiver, receiver);
        EXPECT_EQ(world.resource<GameTimings>()->removed_check, 7s);
    }
    std::error_code ec;
    // Both apps ended with their blocks above, so nothing built on this folder is alive when it is
    // removed.
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace tovik::games
