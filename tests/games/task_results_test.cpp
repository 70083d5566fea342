// The worker reports applied to the game library: each message against the prior states where it
// matters, judged by the status, the fields, the log lines, the install started and whether the
// library counted as changed.
#include "games/task_results.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/log/log.hpp"
#include "tests/games/task_fixture.hpp"

namespace tovik::games {
namespace {

using namespace testing;
using engine::log::CapturedLine;
using engine::log::Level;

// Sends worker messages through the GameTasks channel and checks what one frame makes of them. The
// table kCases covers one message at a time: `before` shapes a library, GameApp takes it over and
// runs a first frame, then the message is sent and a second frame applies it. The tests after the
// table cover what single messages cannot show: several messages in one frame, reports from
// another thread after idle frames, and an exit that must not cut the frame short. Workers are
// replaced by recorders, and a running client by its mutex held in this process.
const std::filesystem::path kPackage = "downloads/ulmora-1.0.1-x64.zip";

// Files the game under `key`, so a case can offer it under another name; without a game the
// release map stays empty. The fixed bundle version lets a case tell an applied manifest from a
// dropped one.
ReleaseManifest manifest_with(std::optional<ManifestRelease> game, std::string_view key = "ulmora",
                              std::optional<ManifestRelease> launcher = std::nullopt) {
    ReleaseManifest m;
    if (game) m.releases.emplace(std::string(key), std::move(*game));
    m.launcher = std::move(launcher);
    m.bundle_version = "2026.12";
    return m;
}

// The game as it looks while playable: installed 1.0.0, release 1.0.0, manifest applied.
void ready(GameLibrary& l) {
    // Marks the first manifest as already dealt with; the cases that start from an untouched
    // library are the ones about that first answer.
    l.checking = false;
    GameEntry& e = l.game_entry_mut(GameId::ulmora());
    e.installed = installed("1.0.0");
    e.release = release("1.0.0");
    // The status refresh_status would derive from equal versions, so recomputing it does not alter
    // the case.
    e.status = {K::Ready, 0.0f, {}};
}
void downloading_update(GameLibrary& l) {
    // Starts from the playable state, so 1.0.0 stays installed while 1.0.1 is being fetched.
    ready(l);
    GameEntry& e = l.game_entry_mut(GameId::ulmora());
    e.release = release("1.0.1");
    // Decides what follows the download: with the flag set, a finished package goes straight on to
    // the install.
    e.is_update = true;
    e.status = GameStatus::downloading(0.4f);
}
// A first download: nothing is installed and is_update keeps its default, so the finished package
// waits for a press.
void downloading_first(GameLibrary& l) {
    l.checking = false;
    GameEntry& e = l.game_entry_mut(GameId::ulmora());
    e.release = release("1.0.1");
    e.status = GameStatus::downloading(0.4f);
}
void installing_update(GameLibrary& l) {
    // Keeps the update flag and the 1.0.1 release and adds the package, so the install cases can
    // check separately which of them a result clears.
    downloading_update(l);
    GameEntry& e = l.game_entry_mut(GameId::ulmora());
    e.downloaded_package = kPackage;
    e.status = {K::Installing, 0.0f, {}};
}
void refreshing(GameLibrary& l) {
    ready(l);
    // Says that a later fetch is under way, whose failure is logged without replacing what is
    // already known.
    l.refresh_pending = true;
}

// One row: the library before, the message, and what is expected after one frame. The defaults
// stand for a quiet outcome with no log lines, box, install or exit, so a row spells out only what
// differs. Rows use designated initialisers and must keep the order of these fields.
struct MessageCase {
    std::string name = {};
    std::function<void(GameLibrary&)> before = {};
    // A function and not a value, so each run makes a fresh message that can be moved into the
    // channel.
    std::function<GameTaskMessage()> message = {};
    GameStatus after = {};
    std::vector<CapturedLine> lines = {};  // at info and warning level
    // The default does nothing, so the test can call it for every row; calling an empty
    // std::function would throw.
    std::function<void(const GameLibrary&, const GameEntry&)> check = [](const GameLibrary&, const GameEntry&) {};
    // Holds the client's mutex during the frame, and also tells the test to expect exactly one
    // message box.
    bool client_running = false;
    bool install_started = false;
    // Whether the library counts as changed in the frame. Rows with false fail if the library is
    // marked changed although nothing in it moved.
    bool changed = true;
    bool exits = false;
};

// The rows go from manifests through download, install and maintenance to the launcher's own
// update. Each starts from a new library, so a row can be added or moved without touching the
// others.
const MessageCase kCases[] = {
    {.name = "first manifest, not installed",
     .before = [](GameLibrary&) {},
     .message = [] { return task::ManifestResult{manifest_with(release("1.0.0"))}; },
     .after = {K::NotInstalled, 0.0f, {}},
     .check =
         [](const GameLibrary& l, const GameEntry& e) {
             // The answer ends the checking state, and a manifest without a launcher entry leaves
             // the launcher release empty.
             EXPECT_FALSE(l.checking);
             EXPECT_EQ(e.release, release("1.0.0"));
             EXPECT_EQ(l.bundle_version, "2026.12");
             EXPECT_FALSE(l.launcher_release);
         }},
    {.name = "first manifest failed",
     .before = [](GameLibrary&) {},
     .message = [] { return task::ManifestResult{std::string("offline")}; },
     .after = {K::Unavailable, 0.0f, {}},
     .lines = {{Level::warning, "Manifest unavailable: offline"}},
     .check = [](const GameLibrary& l, const GameEntry&) { EXPECT_EQ(l.manifest_error, "offline"); }},
    {.name = "release listed only under the fallback key",
     .before = [](GameLibrary&) {},
     .message = [] { return task::ManifestResult{manifest_with(release("1.0.0"), "ul-mora")}; },
     .after = {K::NotInstalled, 0.0f, {}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_EQ(e.release, release("1.0.0")); }},
    {.name = "the first key wins over the fallback",
     .before = [](GameLibrary&) {},
     .message =
         [] {
             // Three entries at once: the game's first key with 1.0.0, the fallback key with 9.9.9
             // and a foreign key with 5.0.0. Expecting 1.0.0 shows that the key decides and not
             // the higher version.
             ReleaseManifest m = manifest_with(release("1.0.0"));
             m.releases.emplace("ul-mora", release("9.9.9"));
             m.releases.emplace("other-game", release("5.0.0"));
             return task::ManifestResult{std::move(m)};
         },
     .after = {K::NotInstalled, 0.0f, {}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_EQ(e.release, release("1.0.0")); }},
    {.name = "a retry's manifest clears the earlier error",
     .before = [](GameLibrary& l) { l.manifest_error = "offline"; },
     .message = [] { return task::ManifestResult{manifest_with(release("1.0.0"))}; },
     .after = {K::NotInstalled, 0.0f, {}},
     .check = [](const GameLibrary& l, const GameEntry&) { EXPECT_FALSE(l.manifest_error); }},
    {.name = "launcher update announced",
     .before = ready,
     .message = [] { return task::ManifestResult{manifest_with(release("1.0.0"), "ulmora", release("0.1.7"))}; },
     .after = {K::LauncherUpdate, 0.0f, {}},
     .lines = {{Level::info, "launcher update available: 0.1.7 (running 0.1.6)"}},
     .check = [](const GameLibrary& l, const GameEntry&) { EXPECT_EQ(l.launcher_release, release("0.1.7")); }},
    {.name = "manifest without the game keeps an installed game playable and clears the rest",
     .before =
         [](GameLibrary& l) {
             // Fills the launcher release, the bundle version and the pending flag first, because
             // clearing them would not show on empty fields.
             ready(l);
             l.refresh_pending = true;
             l.launcher_release = release("0.1.6");
             l.bundle_version = "old";
         },
     .message =
         [] {
             ReleaseManifest m;
             return task::ManifestResult{std::move(m)};
         },
     .after = {K::Ready, 0.0f, {}},
     .check =
         [](const GameLibrary& l, const GameEntry& e) {
             // The status stays Ready even though the release is gone, because an installed game
             // remains playable when the manifest does not list it.
             EXPECT_FALSE(e.release);
             EXPECT_FALSE(l.launcher_release);
             EXPECT_FALSE(l.bundle_version);
             EXPECT_FALSE(l.refresh_pending);
         }},
    {.name = "refresh error is only logged",
     .before = refreshing,
     .message = [] { return task::ManifestResult{std::string("offline")}; },
     .after = {K::Ready, 0.0f, {}},
     .lines = {{Level::warning, "Manifest refresh failed: offline"}},
     .check =
         [](const GameLibrary& l, const GameEntry& e) {
             // A failed refresh must not take away a playable game: the known release stays, no
             // manifest error is recorded, and only the pending flag is cleared.
             EXPECT_FALSE(l.manifest_error);
             EXPECT_FALSE(l.refresh_pending);
             EXPECT_EQ(e.release, release("1.0.0"));
         }},
    {.name = "refresh error leaves an earlier first-fetch error alone",
     .before =
         [](GameLibrary& l) {
             // The two errors have different texts, so the check shows which one survives: "first"
             // stays in the library and "second" reaches only the log.
             l.checking = false;
             l.refresh_pending = true;
             l.manifest_error = "first";
             l.game_entry_mut(GameId::ulmora()).status.kind = K::Unavailable;
         },
     .message = [] { return task::ManifestResult{std::string("second")}; },
     .after = {K::Unavailable, 0.0f, {}},
     .lines = {{Level::warning, "Manifest refresh failed: second"}},
     .check = [](const GameLibrary& l, const GameEntry&) { EXPECT_EQ(l.manifest_error, "first"); }},
    {.name = "refresh that finds an update",
     .before = refreshing,
     .message = [] { return task::ManifestResult{manifest_with(release("1.0.1"))}; },
     .after = {K::UpdateAvailable, 0.0f, {}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_EQ(e.release, release("1.0.1")); }},
    {.name = "refresh dropped while downloading",
     .before =
         [](GameLibrary& l) {
             // The download under way belongs to release 1.0.1. Taking over 2.0.0 now would leave
             // the entry naming a release that the arriving package does not contain.
             downloading_update(l);
             l.refresh_pending = true;
         },
     .message = [] { return task::ManifestResult{manifest_with(release("2.0.0"))}; },
     .after = GameStatus::downloading(0.4f),
     .check =
         [](const GameLibrary& l, const GameEntry& e) {
             EXPECT_EQ(e.release, release("1.0.1"));
             EXPECT_FALSE(l.refresh_pending);
             // manifest_with always sets a bundle version, so an empty one here proves that the
             // whole manifest was dropped and not just its game entry.
             EXPECT_EQ(l.bundle_version, std::nullopt);
         }},
    {.name = "refresh dropped while a package waits",
     .before =
         [](GameLibrary& l) {
             refreshing(l);
             // The waiting package alone has to hold the refresh back, since nothing is
             // downloading or installing in this row.
             l.game_entry_mut(GameId::ulmora()).downloaded_package = kPackage;
             l.game_entry_mut(GameId::ulmora()).status.kind = K::ReadyToInstall;
         },
     .message = [] { return task::ManifestResult{manifest_with(release("2.0.0"))}; },
     .after = {K::ReadyToInstall, 0.0f, {}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_EQ(e.release, release("1.0.0")); }},
    {.name = "refresh dropped while installing",
     .before =
         [](GameLibrary& l) {
             installing_update(l);
             // Without the package, only the Installing status can be the reason for dropping the
             // manifest; otherwise this row would repeat the one before it.
             l.game_entry_mut(GameId::ulmora()).downloaded_package.reset();
             l.refresh_pending = true;
         },
     .message = [] { return task::ManifestResult{manifest_with(release("2.0.0"))}; },
     .after = {K::Installing, 0.0f, {}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_EQ(e.release, release("1.0.1")); }},
    {.name = "refresh dropped while the launcher update failed",
     .before =
         [](GameLibrary& l) {
             refreshing(l);
             // The game itself is idle and Ready, so the failed launcher update is what keeps the
             // 2.0.0 manifest out.
             l.launcher_update = {U::Failed, 0.0f, "swap failed"};
         },
     .message = [] { return task::ManifestResult{manifest_with(release("2.0.0"))}; },
     .after = {K::Ready, 0.0f, {}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_EQ(e.release, release("1.0.0")); }},
    {.name = "manifest while running keeps the running status",
     .before =
         [](GameLibrary& l) {
             // Unlike a download or an install, a running game does not hold the manifest back:
             // release 1.0.1 is taken over at once, and only the status stays as it is.
             refreshing(l);
             l.game_entry_mut(GameId::ulmora()).status.kind = K::Running;
         },
     .message = [] { return task::ManifestResult{manifest_with(release("1.0.1"))}; },
     .after = {K::Running, 0.0f, {}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_EQ(e.release, release("1.0.1")); }},
    {.name = "progress while downloading",
     .before = downloading_update,
     .message = [] { return task::DownloadProgress{0.75f}; },
     .after = GameStatus::downloading(0.75f)},
    {.name = "progress after a failed download",
     .before =
         [](GameLibrary& l) {
             // Stands for a progress report that arrives after its download has failed. It must
             // not bring the download back, and the library must not count as changed.
             ready(l);
             l.game_entry_mut(GameId::ulmora()).status = GameStatus::failed("disk full");
         },
     .message = [] { return task::DownloadProgress{0.75f}; },
     .after = GameStatus::failed("disk full"),
     .changed = false},
    {.name = "download failed",
     .before = downloading_update,
     .message = [] { return task::DownloadFinished{std::string("disk full")}; },
     .after = GameStatus::failed("disk full"),
     .lines = {{Level::warning, "ulmora download failed: disk full"}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_FALSE(e.is_update); }},
    {.name = "first download waits for a press",
     .before = downloading_first,
     .message = [] { return task::DownloadFinished{kPackage}; },
     .after = {K::ReadyToInstall, 0.0f, {}},
     .lines = {{Level::info, "ulmora downloaded and verified: downloads/ulmora-1.0.1-x64.zip"}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_EQ(e.downloaded_package, kPackage); }},
    {.name = "update download installs at once",
     .before = downloading_update,
     .message = [] { return task::DownloadFinished{kPackage}; },
     .after = {K::Installing, 0.0f, {}},
     .lines = {{Level::info, "ulmora downloaded and verified: downloads/ulmora-1.0.1-x64.zip"}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_EQ(e.downloaded_package, kPackage); },
     .install_started = true},
    {.name = "update download while the client runs waits",
     .before = downloading_update,
     .message = [] { return task::DownloadFinished{kPackage}; },
     .after = {K::ReadyToInstall, 0.0f, {}},
     .lines = {{Level::info, "ulmora downloaded and verified: downloads/ulmora-1.0.1-x64.zip"},
               {Level::info, "Game client running outside the launcher — install/update refused"}},
     .check =
         [](const GameLibrary&, const GameEntry& e) {
             // The install is only put off: the package is kept and the update flag stays set,
             // while the status offers the install for a later press.
             EXPECT_EQ(e.downloaded_package, kPackage);
             EXPECT_TRUE(e.is_update);
         },
     .client_running = true},
    {.name = "update download whose release went away waits",
     .before =
         [](GameLibrary& l) {
             // Without a release there is nothing to hand the install job, so even an update stops
             // at ReadyToInstall and no job is started.
             downloading_update(l);
             l.game_entry_mut(GameId::ulmora()).release.reset();
         },
     .message = [] { return task::DownloadFinished{kPackage}; },
     .after = {K::ReadyToInstall, 0.0f, {}},
     .lines = {{Level::info, "ulmora downloaded and verified: downloads/ulmora-1.0.1-x64.zip"}}},
    {.name = "install failed",
     .before = installing_update,
     .message = [] { return task::InstallFinished{std::string("no space")}; },
     .after = GameStatus::failed("no space"),
     .lines = {{Level::warning, "ulmora install failed: no space"}},
     .check =
         [](const GameLibrary&, const GameEntry& e) {
             // The package is kept after a failed install, so the download need not be repeated,
             // but the update flag is cleared.
             EXPECT_FALSE(e.is_update);
             EXPECT_EQ(e.downloaded_package, kPackage);
             // Read again from the game folder, which these tests do not have.
             EXPECT_FALSE(e.installed);
         }},
    {.name = "install finished",
     .before = installing_update,
     .message = [] { return task::InstallFinished{installed("1.0.1")}; },
     .after = {K::Ready, 0.0f, {}},
     .lines = {{Level::info, "ulmora 1.0.1 installed"}},
     .check =
         [](const GameLibrary&, const GameEntry& e) {
             // The installed version comes from the worker's message. It now equals release 1.0.1,
             // which makes the game Ready again.
             EXPECT_FALSE(e.is_update);
             EXPECT_FALSE(e.downloaded_package);
             EXPECT_EQ(e.installed, installed("1.0.1"));
         }},
    {.name = "maintenance starts",
     .before = ready,
     .message = [] { return task::MaintenanceStatus{true}; },
     .after = {K::Ready, 0.0f, {}},
     .lines = {{Level::info, "ulmora: maintenance on"}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_TRUE(e.maintenance); }},
    {.name = "maintenance ends",
     .before =
         [](GameLibrary& l) {
             ready(l);
             // Already on, so that switching it off is a real change; the next row sends the value
             // the entry already has and expects neither a log line nor a change.
             l.game_entry_mut(GameId::ulmora()).maintenance = true;
         },
     .message = [] { return task::MaintenanceStatus{false}; },
     .after = {K::Ready, 0.0f, {}},
     .lines = {{Level::info, "ulmora: maintenance off"}},
     .check = [](const GameLibrary&, const GameEntry& e) { EXPECT_FALSE(e.maintenance); }},
    {.name = "maintenance unchanged",
     .before = ready,
     .message = [] { return task::MaintenanceStatus{false}; },
     .after = {K::Ready, 0.0f, {}},
     .changed = false},
    {.name = "launcher progress while downloading",
     .before = [](GameLibrary& l) { l.launcher_update = {U::Downloading, 0.1f, {}}; },
     .message = [] { return task::LauncherUpdateProgress{0.5f}; },
     .after = {K::Checking, 0.0f, {}},
     .check =
         [](const GameLibrary& l, const GameEntry&) {
             // Launcher progress touches only the launcher's own state, so the game still shows
             // the Checking of an untouched library.
             EXPECT_EQ(l.launcher_update, (LauncherUpdateState{U::Downloading, 0.5f, {}}));
         }},
    {.name = "launcher progress while idle",
     .before = [](GameLibrary&) {},
     .message = [] { return task::LauncherUpdateProgress{0.5f}; },
     .after = {K::Checking, 0.0f, {}},
     .check = [](const GameLibrary& l, const GameEntry&) { EXPECT_EQ(l.launcher_update, LauncherUpdateState{}); },
     .changed = false},
    {.name = "launcher update failed",
     .before = [](GameLibrary& l) { l.launcher_update = {U::Downloading, 0.9f, {}}; },
     .message = [] { return task::LauncherUpdateFinished{std::string("bad signature")}; },
     .after = {K::Checking, 0.0f, {}},
     .lines = {{Level::warning, "Launcher update failed: bad signature"}},
     .check =
         [](const GameLibrary& l, const GameEntry&) {
             // Failure sets the progress back from 0.9 to 0 and keeps the worker's text as the
             // message.
             EXPECT_EQ(l.launcher_update, (LauncherUpdateState{U::Failed, 0.0f, "bad signature"}));
         }},
    {.name = "launcher update staged",
     .before = [](GameLibrary& l) { l.launcher_update = {U::Downloading, 1.0f, {}}; },
     .message = [] { return task::LauncherUpdateFinished{}; },
     .after = {K::Checking, 0.0f, {}},
     .lines = {{Level::info, "Launcher update staged, exiting so swap.bat can replace the executable"}},
     .check =
         [](const GameLibrary& l, const GameEntry&) { EXPECT_EQ(l.launcher_update.kind, U::Staged); },
     .exits = true},
};

// Keeps the captured order and leaves out other levels, so adding a debug line somewhere does not
// break the comparisons.
std::vector<CapturedLine> info_and_warnings(const engine::log::Capture& capture) {
    std::vector<CapturedLine> out;
    for (auto& line : capture.lines())
        if (line.level == Level::info || line.level == Level::warning) out.push_back(line);
    return out;
}

TEST(PollGameTasks, applies_each_message_to_the_state_it_finds) {
    for (const MessageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        GameLibrary library;
        c.before(library);
        // The constructor runs one frame and then sets the change counter to zero, so changes
        // caused by the set-up are not counted against the message.
        GameApp game(std::move(library));
        std::optional<GameClientRunning> client;
        // Taken before the message is sent, because the frame that applies it looks for a running
        // client. The mutex is released at the end of the loop body, so the next row starts
        // without one.
        if (c.client_running) client.emplace();
        // Created after the app's first frame, so only lines from the message's own frame are
        // compared.
        engine::log::Capture capture;
        game.send(c.message());
        game.app.update();

        EXPECT_EQ(game.status(), c.after);
        c.check(game.library(), game.entry());
        EXPECT_EQ(info_and_warnings(capture), c.lines);
        // One update follows the reset of the counter, so a change counts as exactly one frame
        // however many fields it touched.
        EXPECT_EQ(game.changes().frames, c.changed ? 1 : 0);
        EXPECT_EQ(game.app.exit_requested().has_value(), c.exits);
        // Workers run on their own threads, so started() waits up to five seconds for the expected
        // number of jobs and then 50 ms for any extra one. Comparing all four counts also catches
        // a job of the wrong sort.
        const JobCounts jobs = game.started({.installs = c.install_started ? 1u : 0u});
        EXPECT_EQ(jobs, (JobCounts{.installs = c.install_started ? 1u : 0u}));
        if (c.install_started) {
            // The recorded lists are filled from worker threads, so they are read under the same
            // mutex that add() takes.
            std::lock_guard lock(game.jobs->mutex);
            EXPECT_EQ(game.jobs->installs[0].package, kPackage);
            EXPECT_EQ(game.jobs->installs[0].release, release("1.0.1"));
        }
        // Called for rows without a box too: its short extra wait gives an unwanted box time to
        // appear.
        const auto boxes = game.shown_boxes(c.client_running ? 1 : 0);
        ASSERT_EQ(boxes.size(), c.client_running ? 1u : 0u);
        if (c.client_running) {
            EXPECT_EQ(boxes[0].text, tr("game-running-close-to-update"));
        }
    }
}

// Five messages, one frame. Progress goes to 0.6, the failure replaces it, the late 0.8 is
// ignored, and the second maintenance report repeats a known value. Applied in another order, the
// messages could end in a different status.
TEST(PollGameTasks, applies_every_message_of_a_frame_in_arrival_order) {
    GameLibrary library;
    downloading_update(library);
    GameApp game(std::move(library));
    engine::log::Capture capture;
    game.send(task::DownloadProgress{0.6f});
    game.send(task::DownloadFinished{std::string("connection reset")});
    game.send(task::DownloadProgress{0.8f});  // late: the download already failed
    game.send(task::MaintenanceStatus{true});
    game.send(task::MaintenanceStatus{true});
    game.app.update();

    EXPECT_EQ(game.status(), GameStatus::failed("connection reset"));
    EXPECT_TRUE(game.entry().maintenance);
    // Two lines for five messages: progress logs nothing at these levels, and the repeated
    // maintenance report is silent.
    EXPECT_EQ(info_and_warnings(capture),
              (std::vector<CapturedLine>{{Level::warning, "ulmora download failed: connection reset"},
                                         {Level::info, "ulmora: maintenance on"}}));
    // Nothing was left for the next frame.
    game.app.update();
    // The five messages together count as one changed frame, and the extra frame with an empty
    // channel adds none.
    EXPECT_EQ(game.changes().frames, 1);
}

// Between reports nothing in the world moves, so only the report's own send can wake the poll.
TEST(PollGameTasks, a_worker_report_after_quiet_frames_is_applied_in_the_next_frame) {
    GameLibrary library;
    downloading_update(library);
    GameApp game(std::move(library));
    // A copy of the sender, taken once, so that later reports reach the channel without touching
    // the world.
    const engine::Sender<GameTaskMessage> worker = game.world().resource<GameTasks>()->sender;
    const auto report_from_a_worker = [&worker](GameTaskMessage m) {
        // Joining makes the test repeatable: the report is in the channel before the next update
        // starts, yet it was sent from another thread.
        std::thread([&worker, &m] { ASSERT_TRUE(worker.send(std::move(m))); }).join();
    };
    const std::vector<std::pair<std::function<GameTaskMessage()>, GameStatus>> steps{
        {[] { return task::DownloadProgress{0.7f}; }, GameStatus::downloading(0.7f)},
        {[] { return task::DownloadFinished{std::string("connection reset")}; }, GameStatus::failed("connection reset")},
    };
    int changed_frames = 0;
    for (const auto& [message, after] : steps) {
        // Three idle frames let the app settle; a poll that runs only when something in the world
        // has changed would be asleep by now.
        for (int i = 0; i < 3; ++i) game.app.update();
        EXPECT_EQ(game.changes().frames, changed_frames) << "nothing came between the reports";
        report_from_a_worker(message());
        game.app.update();
        EXPECT_EQ(game.status(), after);
        // The expected count rises by one with each report, to 1 and then 2, so a report applied
        // late or marked in two frames would fail here.
        EXPECT_EQ(game.changes().frames, ++changed_frames);
    }
}

// The staged update is sent first on purpose. If the exit request ended the loop over the
// messages, the maintenance report behind it would be lost.
TEST(PollGameTasks, a_staged_launcher_update_still_applies_the_rest_of_the_frame_then_exits) {
    GameLibrary library;
    ready(library);
    library.launcher_update = {U::Downloading, 0.9f, {}};
    GameApp game(std::move(library));
    game.send(task::LauncherUpdateFinished{});
    game.send(task::MaintenanceStatus{true});
    game.app.update();
    EXPECT_EQ(game.library().launcher_update.kind, U::Staged);
    EXPECT_TRUE(game.entry().maintenance);
    // Asserted before it is read, since the next line looks inside the optional; a staged update
    // must end the launcher with a success code.
    ASSERT_TRUE(game.app.exit_requested());
    EXPECT_TRUE(game.app.exit_requested()->is_success());
}

}  // namespace
}  // namespace tovik::games
