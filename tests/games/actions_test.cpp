// The action button's presses: the step each status offers, the checks Play makes in order, and
// the edge cases of several presses, pending checks, held clients and retries after failures.
#include "games/actions.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/log/log.hpp"
#include "tests/games/task_fixture.hpp"
#include "tests/support/sleeper.hpp"

namespace tovik::games {
namespace {

using namespace testing;
using engine::log::CapturedLine;
using engine::log::Level;
namespace request = networking::request;

const std::filesystem::path kPackage = "downloads/ulmora-1.0.1-x64.zip";
// The exact info line a press logs once it reaches the session check. The two rows below that end
// in Play compare it word for word, while the test without a token expects no such line.
constexpr std::string_view kValidating = "Validating session before launching ulmora";

// The set-up helpers build on each other: ready calls update_available, which calls this one. Each
// later step overwrites the installed record and the status, so the status has to be assigned
// after the inner call. This one also ends the checking state and puts release 1.0.1 in place,
// which the other helpers rely on.
void not_installed(GameLibrary& l) {
    l.checking = false;
    GameEntry& e = l.game_entry_mut(GameId::ulmora());
    e.release = release("1.0.1");
    e.status = {K::NotInstalled, 0.0f, {}};
}
void update_available(GameLibrary& l) {
    not_installed(l);
    GameEntry& e = l.game_entry_mut(GameId::ulmora());
    e.installed = installed("1.0.0");
    e.status = {K::UpdateAvailable, 0.0f, {}};
}
// Release and installed record are both 1.0.1 here, so nothing is left to download. That agreement
// matters in the retry rows: when a failure is cleared, the status is worked out again from these
// fields, and a mismatch would lead to a download instead of Play.
void ready(GameLibrary& l) {
    update_available(l);
    GameEntry& e = l.game_entry_mut(GameId::ulmora());
    e.installed = installed("1.0.1");
    e.status = {K::Ready, 0.0f, {}};
}
// The flag picks the base state as well as the entry's is_update. With true there is an installed
// 1.0.0 below release 1.0.1; with false there is no installed record at all. The press reads
// is_update to decide whether the install notice comes first.
void package_waiting(GameLibrary& l, bool is_update) {
    is_update ? update_available(l) : not_installed(l);
    GameEntry& e = l.game_entry_mut(GameId::ulmora());
    e.downloaded_package = kPackage;
    e.is_update = is_update;
    e.status = {K::ReadyToInstall, 0.0f, {}};
}
// Starts from ready so that the game itself has nothing to do, and the press can act on the
// launcher alone. Release 0.1.7 is the right-hand side of the expected line "Updating launcher
// 0.1.6 -> 0.1.7".
void launcher_update(GameLibrary& l, LauncherUpdateState state) {
    ready(l);
    l.launcher_release = release("0.1.7");
    l.launcher_update = std::move(state);
    l.game_entry_mut(GameId::ulmora()).status = {K::LauncherUpdate, 0.0f, {}};
}
void status_only(GameLibrary& l, GameStatus status) {
    ready(l);
    l.game_entry_mut(GameId::ulmora()).status = std::move(status);
}

// One row of the table: a state to build, then everything one press may leave behind. The defaults
// stand for no effect, meaning no jobs, session checks, boxes or log lines, so a row spells out
// just what it expects to happen. Rows are filled by position, so a field added or moved in the
// middle shifts the values of the rows below. The field before has no usable default: calling an
// empty std::function throws, so each row has to supply one.
struct ActionCase {
    std::string name = {};
    std::function<void(GameLibrary&)> before = {};
    GameStatus after = {};
    JobCounts jobs = {};
    std::size_t session_checks = 0;
    std::vector<std::string_view> box_titles = {};
    std::vector<CapturedLine> lines = {};
    // The default does nothing but can be called, which lets the loop run it for each row without
    // testing for an empty function.
    std::function<void(const GameLibrary&, const GameEntry&)> check = [](const GameLibrary&, const GameEntry&) {};
};

// A row whose after equals the status it set up, with the rest left at the defaults, proves that
// the press did nothing. The first row leaves the library untouched, so it also pins down that a
// new library begins in Checking.
const ActionCase kStatusCases[] = {
    {"checking", [](GameLibrary&) {}, {K::Checking, 0.0f, {}}},
    {"downloading", [](GameLibrary& l) { status_only(l, GameStatus::downloading(0.3f)); }, GameStatus::downloading(0.3f)},
    {"installing", [](GameLibrary& l) { status_only(l, {K::Installing, 0.0f, {}}); }, {K::Installing, 0.0f, {}}},
    {"running", [](GameLibrary& l) { status_only(l, {K::Running, 0.0f, {}}); }, {K::Running, 0.0f, {}}},
    {"unavailable after a failed fetch retries it",
     [](GameLibrary& l) {
         l.checking = false;
         // The stored error is what separates this row from the next one. With it, the press
         // fetches the manifest again and clears the error; without it, Unavailable means the
         // manifest was read and lacks the game, so the press starts no fetch.
         l.manifest_error = "offline";
         l.game_entry_mut(GameId::ulmora()).status.kind = K::Unavailable;
     },
     {K::Checking, 0.0f, {}},
     {.manifest_fetches = 1},
     0,
     {},
     {},
     [](const GameLibrary& l, const GameEntry&) {
         EXPECT_TRUE(l.checking);
         EXPECT_FALSE(l.manifest_error);
     }},
    {"unavailable because the manifest has no game",
     [](GameLibrary& l) {
         l.checking = false;
         l.game_entry_mut(GameId::ulmora()).status.kind = K::Unavailable;
     },
     {K::Unavailable, 0.0f, {}}},
    {"not installed downloads",
     not_installed,
     GameStatus::downloading(0.0f),
     {.downloads = 1},
     0,
     {},
     {},
     [](const GameLibrary&, const GameEntry& e) { EXPECT_FALSE(e.is_update); }},
    {"not installed without a release",
     [](GameLibrary& l) {
         not_installed(l);
         l.game_entry_mut(GameId::ulmora()).release.reset();
     },
     {K::NotInstalled, 0.0f, {}}},
    {"update available downloads the update",
     update_available,
     GameStatus::downloading(0.0f),
     {.downloads = 1},
     0,
     {},
     {},
     [](const GameLibrary&, const GameEntry& e) { EXPECT_TRUE(e.is_update); }},
    {"first install shows the notice and installs",
     [](GameLibrary& l) { package_waiting(l, false); },
     {K::Installing, 0.0f, {}},
     {.installs = 1},
     0,
     {"install-threat-title"}},
    {"update install goes without the notice",
     [](GameLibrary& l) { package_waiting(l, true); },
     {K::Installing, 0.0f, {}},
     {.installs = 1}},
    {"ready to install without a package",
     [](GameLibrary& l) {
         // The status alone is not enough to install: with the package path gone, the press leaves
         // ReadyToInstall standing, starts no job and shows no notice.
         package_waiting(l, false);
         l.game_entry_mut(GameId::ulmora()).downloaded_package.reset();
     },
     {K::ReadyToInstall, 0.0f, {}}},
    {"ready plays", ready, {K::Ready, 0.0f, {}}, {}, 1, {}, {{Level::info, std::string(kValidating)}}},
    {"launcher update from idle",
     [](GameLibrary& l) { launcher_update(l, {}); },
     {K::LauncherUpdate, 0.0f, {}},
     {.launcher_updates = 1},
     0,
     {},
     {{Level::info, "Updating launcher 0.1.6 -> 0.1.7"}},
     [](const GameLibrary& l, const GameEntry&) {
         EXPECT_EQ(l.launcher_update, (LauncherUpdateState{U::Downloading, 0.0f, {}}));
     }},
    {"launcher update again after a failure",
     [](GameLibrary& l) { launcher_update(l, {U::Failed, 0.0f, "bad signature"}); },
     {K::LauncherUpdate, 0.0f, {}},
     {.launcher_updates = 1},
     0,
     {},
     {{Level::info, "Updating launcher 0.1.6 -> 0.1.7"}},
     [](const GameLibrary& l, const GameEntry&) {
         EXPECT_EQ(l.launcher_update, (LauncherUpdateState{U::Downloading, 0.0f, {}}));
     }},
    {"launcher update already downloading",
     [](GameLibrary& l) { launcher_update(l, {U::Downloading, 0.4f, {}}); },
     {K::LauncherUpdate, 0.0f, {}},
     {},
     0,
     {},
     {},
     [](const GameLibrary& l, const GameEntry&) {
         // Progress 0.4 has to survive the press. A second start would put it back to 0.0, as the
         // two rows above show for an idle and a failed update, and would add a job.
         EXPECT_EQ(l.launcher_update, (LauncherUpdateState{U::Downloading, 0.4f, {}}));
     }},
    {"launcher update already staged",
     [](GameLibrary& l) { launcher_update(l, {U::Staged, 0.0f, {}}); },
     {K::LauncherUpdate, 0.0f, {}}},
    {"launcher update without a release",
     [](GameLibrary& l) {
         launcher_update(l, {});
         l.launcher_release.reset();
     },
     {K::LauncherUpdate, 0.0f, {}}},
    // Retries: the failure is cleared and the recomputed status acts in the same press.
    {"retry after a failed install reinstalls the waiting package, with the notice",
     [](GameLibrary& l) {
         package_waiting(l, false);  // the failed install cleared is_update
         // An older version is installed, yet the row expects the notice. The choice follows
         // is_update, which is false here, and not the presence of an installed record. The
         // waiting package is also why the retry installs instead of downloading again.
         l.game_entry_mut(GameId::ulmora()).installed = installed("1.0.0");
         l.game_entry_mut(GameId::ulmora()).status = GameStatus::failed("no space");
     },
     {K::Installing, 0.0f, {}},
     {.installs = 1},
     0,
     {"install-threat-title"}},
    {"retry after a failed first download downloads again",
     [](GameLibrary& l) {
         // No package is waiting and nothing is installed, so clearing the failure gives
         // NotInstalled and the same press goes on to download. The next row has matching versions
         // instead, and there the cleared failure gives Ready and the press plays.
         not_installed(l);
         l.game_entry_mut(GameId::ulmora()).status = GameStatus::failed("disk full");
     },
     GameStatus::downloading(0.0f),
     {.downloads = 1},
     0,
     {},
     {},
     [](const GameLibrary&, const GameEntry& e) { EXPECT_FALSE(e.is_update); }},
    {"retry after a failed launch plays",
     [](GameLibrary& l) { status_only(l, GameStatus::failed("could not start")); },
     {K::Ready, 0.0f, {}},
     {},
     1,
     {},
     {{Level::info, std::string(kValidating)}}},
};

// Lines of other levels are dropped before the comparison, so an empty result speaks for info and
// warning alone. The order of the kept lines is unchanged, and the table compares them as a
// sequence.
std::vector<CapturedLine> info_and_warnings(const engine::log::Capture& capture) {
    std::vector<CapturedLine> out;
    for (auto& line : capture.lines())
        if (line.level == Level::info || line.level == Level::warning) out.push_back(line);
    return out;
}

// Returns the session checks sent since the previous call: reading the sent requests also empties
// them. A test that needs the result twice must therefore keep it in a variable. Requests of other
// kinds are taken out along with them and dropped.
std::vector<request::RefreshSession> session_checks(GameApp& game) {
    std::vector<request::RefreshSession> out;
    for (auto& r : game.sent_requests())
        if (auto* check = std::get_if<request::RefreshSession>(&r)) out.push_back(std::move(*check));
    return out;
}

// Gives the session a refresh token, without which Play stops at the sign-in box. The role goes
// into the session's status field and matters for a game under maintenance; leaving it out means
// the session has no role.
void sign_in(GameApp& game, std::optional<std::string> role = std::nullopt) {
    game.edit_session().refresh_token = base::SecretString("refresh-token-1");
    game.edit_session().status = std::move(role);
}

std::vector<std::string> titles(const std::vector<platform::fake::ShownBox>& boxes) {
    std::vector<std::string> out;
    for (const auto& box : boxes) out.push_back(box.title);
    return out;
}

TEST(HandleGameActions, each_status_offers_its_one_step) {
    for (const ActionCase& c : kStatusCases) {
        SCOPED_TRACE(c.name);
        GameLibrary library;
        c.before(library);
        GameApp game(std::move(library));
        sign_in(game);
        // Capturing starts after the app is built and signed in, so lines logged during set-up
        // cannot end up in the comparison with the row's lines.
        engine::log::Capture capture;
        game.press();

        EXPECT_EQ(game.status(), c.after);
        c.check(game.library(), game.entry());
        EXPECT_EQ(game.started(c.jobs), c.jobs);
        EXPECT_EQ(info_and_warnings(capture), c.lines);
        const auto checks = session_checks(game);
        EXPECT_EQ(checks.size(), c.session_checks);
        // A session check, the pending launch and the refreshing flag belong together: a press
        // that sends the check sets both, and a press that sends none leaves both unset. Hence a
        // single count in the row decides all three expectations.
        EXPECT_EQ(game.launch_pending(), c.session_checks > 0);
        EXPECT_EQ(game.session().refreshing, c.session_checks > 0);
        std::vector<std::string> expected_titles;
        // The table holds translation keys, not texts, because it is built at program start,
        // before any GameApp has loaded the catalogues. The translation has to wait until here.
        for (auto key : c.box_titles) expected_titles.push_back(tr(key));
        EXPECT_EQ(titles(game.shown_boxes(c.box_titles.size())), expected_titles);
    }
}

TEST(HandleGameActions, workers_get_copies_of_the_release_the_setting_and_the_channel) {
    GameLibrary library;
    update_available(library);
    GameApp game(std::move(library));
    game.press();
    ASSERT_EQ(game.started({.downloads = 1}), (JobCounts{.downloads = 1}));
    std::lock_guard lock(game.jobs->mutex);
    DownloadJob& job = game.jobs->downloads[0];
    EXPECT_EQ(job.release, release("1.0.1"));
    EXPECT_TRUE(job.allow_insecure_http);
    // The worker's sender reaches the library's channel.
    EXPECT_TRUE(job.tasks.send(task::DownloadProgress{0.5f}));
    // A message sent by the worker changes nothing by itself; it is applied when the app updates.
    // The status then moves from the 0.0 set by the press to 0.5.
    game.app.update();
    EXPECT_EQ(game.status(), GameStatus::downloading(0.5f));
}

TEST(HandleGameActions, a_manifest_retry_and_an_install_hand_their_inputs_over) {
    GameLibrary library;
    library.checking = false;
    library.manifest_error = "offline";
    library.game_entry_mut(GameId::ulmora()).status.kind = K::Unavailable;
    GameApp game(std::move(library));
    game.press();
    ASSERT_EQ(game.started({.manifest_fetches = 1}), (JobCounts{.manifest_fetches = 1}));
    {
        // The lock is confined to this block so that it is released before the next press, whose
        // install job is recorded in the same shared structure.
        std::lock_guard lock(game.jobs->mutex);
        EXPECT_EQ(game.jobs->manifest_fetches[0].manifest_url, "https://releases.test/manifest.json");
        EXPECT_TRUE(game.jobs->manifest_fetches[0].allow_insecure_http);
    }

    package_waiting(game.edit(), true);
    game.press();
    // Job counts add up over the whole test, so the manifest fetch of the first press is still
    // expected next to the new install.
    ASSERT_EQ(game.started({.installs = 1, .manifest_fetches = 1}), (JobCounts{.installs = 1, .manifest_fetches = 1}));
    std::lock_guard lock(game.jobs->mutex);
    EXPECT_EQ(game.jobs->installs[0].package, kPackage);
    EXPECT_EQ(game.jobs->installs[0].release, release("1.0.1"));
}

// The first press moves the status to Downloading, which offers no step, so the second press of
// the same frame finds nothing to do. If both acted on the status from the start of the frame, two
// downloads would be counted.
TEST(HandleGameActions, two_presses_in_one_frame_act_on_what_the_first_left) {
    GameLibrary library;
    not_installed(library);
    GameApp game(std::move(library));
    game.press(2);
    EXPECT_EQ(game.status(), GameStatus::downloading(0.0f));
    EXPECT_EQ(game.started({.downloads = 1}), (JobCounts{.downloads = 1}));
}

TEST(HandleGameActions, play_sends_the_token_to_the_configured_server_and_marks_the_launch_pending) {
    GameLibrary library;
    ready(library);
    GameApp game(std::move(library));
    sign_in(game);
    game.press();
    const auto checks = session_checks(game);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].refresh_token.view(), "refresh-token-1");
    EXPECT_EQ(checks[0].host, "login.test");
    EXPECT_EQ(checks[0].port, 5100);
    // The session keeps its own token.
    ASSERT_TRUE(game.session().refresh_token);
    EXPECT_EQ(game.session().refresh_token->view(), "refresh-token-1");
    EXPECT_TRUE(game.launch_pending());
    EXPECT_TRUE(game.session().refreshing);
}

// Unlike a download, Play leaves the status at Ready, so the status does not stop the second
// press. The pending mark of the first press is not there yet within the same frame, hence two
// checks. In separate frames the mark does hold the second press back, as the next test shows.
TEST(HandleGameActions, two_play_presses_before_the_insertion_each_send_a_check) {
    GameLibrary library;
    ready(library);
    GameApp game(std::move(library));
    sign_in(game);
    game.press(2);
    EXPECT_EQ(session_checks(game).size(), 2u);
    EXPECT_TRUE(game.launch_pending());
}

TEST(HandleGameActions, a_pending_check_is_replaced_only_while_the_connection_waits_to_retry) {
    GameLibrary library;
    ready(library);
    GameApp game(std::move(library));
    sign_in(game);
    game.press();
    ASSERT_EQ(session_checks(game).size(), 1u);

    game.press();  // the server is answering the first check
    EXPECT_EQ(session_checks(game).size(), 0u);

    // The pending check from the first press is still there. Just the connection's state has
    // changed, and that is enough for the next press to send a new check. The count is 1 and not 2
    // because the earlier check was already taken out above.
    game.set_retrying(true);
    game.press();
    EXPECT_EQ(session_checks(game).size(), 1u);
    EXPECT_TRUE(game.launch_pending());
}

// The role is compared as a whole and with its case: "ad", "Adm" and " Ad" differ from "Ad" by
// case, an extra letter and a leading space, and all are refused. Without maintenance the role
// plays no part, so a missing one plays too. The refusal is silent: no box is expected in any
// case.
TEST(HandleGameActions, maintenance_lets_only_the_exact_role_play) {
    struct Case {
        bool maintenance;
        std::optional<std::string> role;
        bool plays;
    } const cases[] = {
        {true, "Ad", true},  {true, "ad", false},     {true, "Adm", false}, {true, " Ad", false},
        {true, "", false},   {true, std::nullopt, false}, {false, std::nullopt, true}, {false, "Player", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "maintenance " << c.maintenance << ", role " << c.role.value_or("(none)"));
        GameLibrary library;
        ready(library);
        library.game_entry_mut(GameId::ulmora()).maintenance = c.maintenance;
        GameApp game(std::move(library));
        sign_in(game, c.role);
        game.press();
        EXPECT_EQ(session_checks(game).size(), c.plays ? 1u : 0u);
        EXPECT_EQ(game.launch_pending(), c.plays);
        EXPECT_EQ(game.shown_boxes(0).size(), 0u);
    }
}

// Signing in is left out on purpose. The empty log shows that the token is looked at before the
// validating line is written, and the unset flags show that the press ends at the box.
TEST(HandleGameActions, play_without_a_token_asks_to_sign_in_and_nothing_else) {
    GameLibrary library;
    ready(library);
    GameApp game(std::move(library));
    engine::log::Capture capture;
    game.press();
    const auto boxes = game.shown_boxes(1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, tr("game-login-required-title"));
    EXPECT_EQ(boxes[0].text, tr("game-login-required"));
    EXPECT_EQ(session_checks(game).size(), 0u);
    EXPECT_FALSE(game.launch_pending());
    EXPECT_FALSE(game.session().refreshing);
    EXPECT_TRUE(info_and_warnings(capture).empty());
}

TEST(HandleGameActions, a_held_client_of_this_launcher_blocks_play_and_the_launcher_update) {
    for (bool launcher : {false, true}) {
        SCOPED_TRACE(launcher ? "launcher update" : "play");
        GameLibrary library;
        launcher ? launcher_update(library, {}) : ready(library);
        // Whatever the status says: the client has not been seen to end yet.
        library.game_entry_mut(GameId::ulmora()).client_process = tovik::testing::start_sleeper();
        GameApp game(std::move(library));
        sign_in(game);
        game.press();
        EXPECT_EQ(session_checks(game).size(), 0u);
        EXPECT_FALSE(game.launch_pending());
        EXPECT_EQ(game.library().launcher_update, LauncherUpdateState{});
        EXPECT_EQ(game.started(), JobCounts{});
        EXPECT_EQ(game.shown_boxes(0).size(), 0u);
        // The sleeper is a real process, so it is taken out of the library, ended and waited for
        // in each pass; otherwise it could outlive the test. This comes after the expectations,
        // since the held process is what blocks the press.
        auto client = std::move(game.edit().game_entry_mut(GameId::ulmora()).client_process);
        ASSERT_TRUE(client->terminate());
        client->wait();
    }
}

// A client this launcher did not start is refused with a box, whereas the held client in the test
// above blocks the press silently. The install case also fixes the order of steps: the running
// client is checked before the install notice, so one box appears and not two.
TEST(HandleGameActions, a_foreign_client_refuses_play_downloads_and_installs_and_changes_nothing) {
    struct Case {
        std::string name;
        std::function<void(GameLibrary&)> before;
        std::string_view text_key;
    } const cases[] = {
        {"play", ready, "game-already-running"},
        {"update download", update_available, "game-running-close-to-update"},
        {"first download", not_installed, "game-running-close-to-update"},
        {"install", [](GameLibrary& l) { package_waiting(l, false); }, "game-running-close-to-update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameLibrary library;
        c.before(library);
        // Copied before the library is moved into the app, because the test later needs the
        // original status to show that the refusal changed nothing.
        const GameStatus before = library.game_entry(GameId::ulmora()).status;
        GameApp game(std::move(library));
        sign_in(game);
        GameClientRunning client;
        game.press();
        EXPECT_EQ(game.status(), before);
        EXPECT_EQ(game.started(), JobCounts{});
        EXPECT_EQ(session_checks(game).size(), 0u);
        EXPECT_FALSE(game.launch_pending());
        const auto boxes = game.shown_boxes(1);
        ASSERT_EQ(boxes.size(), 1u);  // the refusal only: no install notice
        EXPECT_EQ(boxes[0].title, tr("game-already-running-title"));
        EXPECT_EQ(boxes[0].text, tr(c.text_key));
    }
}

TEST(HandleGameActions, an_update_refused_while_the_client_ran_installs_on_a_later_press) {
    GameLibrary library;
    update_available(library);
    // Stands for an update whose download is nearly done. The flag must be set by hand because no
    // press started this download, and it is what keeps the notice away when the package is
    // installed later.
    library.game_entry_mut(GameId::ulmora()).is_update = true;
    library.game_entry_mut(GameId::ulmora()).status = GameStatus::downloading(0.9f);
    GameApp game(std::move(library));
    {
        // The client counts as running for as long as this object lives. Closing the block ends
        // it, so the press below is free to install the package that was kept when the finished
        // download was refused.
        GameClientRunning client;
        game.send(task::DownloadFinished{kPackage});
        game.app.update();
        EXPECT_EQ(game.status().kind, K::ReadyToInstall);
        EXPECT_EQ(game.shown_boxes(1).size(), 1u);
    }
    game.press();
    EXPECT_EQ(game.status().kind, K::Installing);
    EXPECT_EQ(game.started({.installs = 1}), (JobCounts{.installs = 1}));
    // Boxes are kept over the whole test, unlike sent requests. The one counted here is the
    // refusal from the block above.
    EXPECT_EQ(game.shown_boxes(1).size(), 1u);  // an update: no install notice
}

TEST(InstallNotice, windows_keeps_its_security_tools_and_linux_names_the_game_folder) {
    GameApp game(GameLibrary{});  // the catalogues
    const std::filesystem::path folder = "/home/ana/.local/share/TovikTecnologia/Ulmora";
    struct Case {
        platform::SystemFamily system;
        std::vector<std::string> has;
        std::vector<std::string> lacks;
    };
    const Case cases[] = {
        {platform::SystemFamily::Windows, {"SmartScreen", "Defender", "C:\\TovikTecnologia"}, {folder.string()}},
        {platform::SystemFamily::Linux, {folder.string()}, {"SmartScreen", "Defender", "C:\\", "Windows"}},
    };
    for (const Case& c : cases) {
        // System and folder are passed in, so both variants are tested on whichever system runs
        // the test. The Windows text names a fixed location and must not contain the given folder;
        // the Linux text must contain it and nothing about Windows.
        const InstallNotice notice = install_notice(c.system, folder);
        EXPECT_EQ(notice.title_key, "install-threat-title");
        for (const auto& text : c.has) EXPECT_NE(notice.text.find(text), std::string::npos) << text;
        for (const auto& text : c.lacks) EXPECT_EQ(notice.text.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(install_notice(platform::SystemFamily::Windows, folder).text, tr("install-threat-body"));
}

TEST(HandleGameActions, the_first_install_shows_the_notice_of_this_system) {
    GameLibrary library;
    package_waiting(library, false);
    GameApp game(std::move(library));
    sign_in(game);
    game.press();
    const auto boxes = game.shown_boxes(1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, tr("install-threat-title"));
    EXPECT_EQ(boxes[0].text, install_notice(platform::system_family(), core::default_game_install_dir()).text);
    const bool windows = platform::system_family() == platform::SystemFamily::Windows;
    // Each line compares two truth values, so it checks presence on one system and absence on the
    // other: SmartScreen is named exactly when this is Windows, the game folder exactly when it is
    // not.
    EXPECT_EQ(boxes[0].text.find("SmartScreen") != std::string::npos, windows);
    EXPECT_EQ(boxes[0].text.find(core::default_game_install_dir().string()) != std::string::npos, !windows);
}

}  // namespace
}  // namespace tovik::games
