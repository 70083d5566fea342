// The game panel on the whole login screen in a 1280 x 720 window on SDL's offscreen driver, drawn
// by the software renderer with the real fonts: where its parts lie, the action button's two looks
// and its mirrored edge, the tooltip over it, and one picture per status
// (screenshots/game-panel-<status>.png in the build tree) for a person to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/resources.hpp"
#include "core/locale/plugin.hpp"
#include "core/shell/tray.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "games/jobs.hpp"
#include "games/library.hpp"
#include "games/timings.hpp"
#include "games/plugin.hpp"
#include "platform/fake/memory_credential_store.hpp"
#include "states/states.hpp"
#include "tests/ui/login/login_window.hpp"
#include "tests/ui/login/pixel_fixture.hpp"
#include "ui/login/bundle_version.hpp"
#include "ui/login/game_panel.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/plugin.hpp"
#include "ui/ui_plugin.hpp"

namespace tovik::ui::login {
namespace {

using namespace engine;
using namespace engine::ui;
using games::GameStatus;
using StatusKind = games::GameStatus::Kind;
using UpdateKind = games::LauncherUpdateState::Kind;

// A rectangle in the window's logical pixels, measured from the top-left corner. y grows
// downwards, so bottom() is the larger number and a gap reads as lower.y - upper.bottom().
struct Box {
    float x, y, w, h;
    float right() const { return x + w; }
    float bottom() const { return y + h; }
};

// The login screen with the panel's own helpers: the library, a signed-in session, the pointer.
struct PanelWindow : testing::LoginWindow {
    // The library is the test's alone: no manifest fetch answers and no check of the (absent) game
    // folder undoes what a case set up, however slowly the frames run.
    explicit PanelWindow(const std::function<void(App&)>& before = {})
        : LoginWindow(locale::Language::En, [before](App& app) {
              // Both resources go in before `before` runs, so a test that passes one can still
              // replace them.
              games::GameWorkers workers;
              // The job is taken and dropped. With no answer, a test's own release, error or
              // checking flag stays as the test wrote it.
              workers.manifest_fetch = [](games::ManifestFetchJob) {};
              app.insert_resource(std::move(workers));
              games::GameTimings timings;
              timings.removed_check = std::chrono::hours(24);
              app.insert_resource(timings);
              if (before) before(app);
          }) {}

    games::GameLibrary& library() { return *world().resource_mut<games::GameLibrary>(); }
    games::GameEntry& entry() { return library().game_entry_mut(games::GameId::ulmora()); }

    // Skips the login form: the session is filled directly and the state change is only requested
    // through NextState. settle() then runs the frames in which the change takes effect, so the
    // caller can measure at once.
    void sign_in() {
        SessionData& s = *world().resource_mut<SessionData>();
        s.nickname = "Kestrel";
        s.refresh_token = base::SecretString("rt");
        s.player_id = 42;
        world().resource_mut<NextState<LoginState>>()->set(LoginState::LoggedIn);
        settle();
    }
    // Only moves the cursor. Hover, tooltip and colours follow in the frames afterwards, so call
    // settle(), or something that settles, before looking at them. The coordinates are those of
    // Box.
    void point_at(float x, float y) {
        auto window = Query<Window, With<PrimaryWindow>>(world()).single();
        (*window)->cursor_x = x;
        (*window)->cursor_y = y;
    }
    const RgbaImage& shot(const std::string& status) {
        return LoginWindow::shot("game-panel-" + status, "screenshots");
    }
    // Copies the position and size from the last layout. Call it after settle(), and again after
    // anything that could move or resize the node, because the copy does not follow.
    Box box(Entity e) {
        const ComputedNode& c = *world().get<ComputedNode>(e);
        return {c.position.x, c.position.y, c.logical_size().x, c.logical_size().y};
    }
    bool visible(Entity e) { return world().get<ComputedNode>(e)->visible; }
};

// The common starting point for an installed game. It overwrites the status, so a case that wants
// another one, such as Running or UpdateAvailable, has to set it after this call.
void installed_and_ready(PanelWindow& w) {
    w.entry().installed = games::InstalledInfo{"0.3.0", "ulmora-client.exe", 0, "x64"};
    w.entry().status = GameStatus{StatusKind::Ready, 0, {}};
    w.library().bundle_version = "2024.11";
    w.library().checking = false;
}

TEST(GamePanelLayout, the_panel_sits_at_the_bottom_right_and_the_tab_at_the_bottom_left) {
    PanelWindow w;
    installed_and_ready(w);
    // Replaces the Ready status just set: a download brings the progress track into view, while
    // the bundle version from the helper keeps the version chip showing, so one layout covers
    // both.
    w.entry().status = GameStatus::downloading(0.5f);
    w.settle();
    const Box pane = w.box(w.one<BackgroundImageContainer>());
    const Box tab = w.box(w.one<screen::BackgroundTabButton>());
    const Box panel = w.box(w.one<GamePanel>());
    const Box button = w.box(w.one<GameActionButton>());
    const Box chip = w.box(w.one<GameStatusChip>());
    const Box track = w.box(w.one<GameProgressTrack>());
    const Box fill = w.box(w.one<GameProgressFill>());
    const Box version = w.box(w.one<bundle_version::BundleVersionChip>());

    EXPECT_NEAR(tab.x, pane.x, 0.05f);
    EXPECT_NEAR(tab.bottom(), 720 - 60, 0.05f);
    // 20 * 1.2 + 2 * 16 = 24 + 32 = 56 pixels.
    EXPECT_NEAR(tab.h, 20 * 1.2f + 2 * 16, 0.05f) << "the name's line and the tab's padding";

    EXPECT_NEAR(panel.right(), 1280, 0.05f);
    EXPECT_NEAR(panel.bottom(), 720 - 60, 0.05f);
    EXPECT_NEAR(button.right(), 1280, 0.05f);
    EXPECT_NEAR(button.bottom(), 660, 0.05f);
    // 22 * 1.2 + 2 * 20 = 26.4 + 40 = 66.4 pixels, which puts the button's top edge at 660 - 66.4
    // = 593.6.
    EXPECT_NEAR(button.h, 22 * 1.2f + 2 * 20, 0.05f);
    // A lower bound rather than an exact width, so the check does not depend on how wide the font
    // draws the label.
    EXPECT_GE(button.w, 210 - 0.05f);
    EXPECT_NEAR(chip.right(), 1280 - 32, 0.05f);
    EXPECT_NEAR(track.right(), 1280 - 32, 0.05f);
    EXPECT_NEAR(track.w, 280, 0.05f);
    EXPECT_NEAR(track.h, 6, 0.05f);
    EXPECT_NEAR(fill.w, 140, 0.05f) << "half the track";
    // Going up from the button at 593.6: the track ends at 585.6 and starts at 579.6, and the chip
    // ends at 571.6.
    EXPECT_NEAR(track.bottom() + 8, button.y, 0.05f) << "the column's gap";
    EXPECT_NEAR(chip.bottom() + 8, track.y, 0.05f);
    // The version chip hangs below the button, flush right, at its own height.
    EXPECT_TRUE(w.visible(w.one<bundle_version::BundleVersionChip>()));
    // 660 + 4 = 664, and with a height of 24 the chip ends at 688. That is below the panel's own
    // bottom edge at 660, so the chip must not count towards the panel's height.
    EXPECT_NEAR(version.y, button.bottom() + 4, 0.05f);
    EXPECT_NEAR(version.right(), 1280, 0.05f);
    EXPECT_NEAR(version.h, 24, 0.05f);
    EXPECT_FALSE(w.visible(w.one<GameActionTooltip>()));
}

TEST(GamePanelPictures, the_button_looks_active_when_it_can_act_and_dimmed_when_play_is_refused) {
    PanelWindow w;
    installed_and_ready(w);
    w.settle();
    // Signed out, Ready: the inactive look, and the tooltip over the button while it is pointed at.
    const Box button = w.box(w.one<GameActionButton>());
    // A point inside the button's left part at half its height. The frames that follow have to
    // notice the hover before the tooltip can show.
    w.point_at(button.x + 10, button.y + button.h / 2);
    w.settle();
    const RgbaImage& refused = w.shot("ready-signed-out-hovered");
    // Six pixels below the top edge is still within the 20 pixels of vertical padding, so the
    // sample meets the fill and not a letter of the label.
    EXPECT_RGB(refused, button.x + 6, button.y + 6, 0x7A, 0x64, 0x30);
    // The mirrored edge follows the look.
    EXPECT_RGB(refused, button.x - 3, button.y + 6, 0x7A, 0x64, 0x30);
    const Entity tooltip = w.one<GameActionTooltip>();
    // Stops here if the tooltip is hidden, since the measurements and the colour sample below
    // would mean nothing.
    ASSERT_TRUE(w.visible(tooltip));
    const Box tip = w.box(tooltip);
    EXPECT_NEAR(tip.bottom() + 8, button.y, 0.05f);
    EXPECT_NEAR(tip.right(), 1280 - 32, 0.05f);
    // Sampled close to the left edge to read the tooltip's background instead of its text.
    EXPECT_RGB(refused, tip.x + 3, tip.y + tip.h / 2, 0x29, 0x29, 0x33);

    // The pointer leaves the button first, otherwise the second picture would show the hover
    // colour and not the plain one. sign_in() settles, so both changes are in effect when the
    // picture is taken.
    w.point_at(100, 700);
    w.sign_in();
    const RgbaImage& active = w.shot("ready");
    // The box measured while signed out still applies: the status is Ready both times, so signing
    // in changes the button's colour but not its label or place.
    EXPECT_RGB(active, button.x + 6, button.y + 6, 0xE0, 0xAA, 0x2E);
    EXPECT_RGB(active, button.x - 3, button.y + 6, 0xE0, 0xAA, 0x2E);
    // The mirrored triangle narrows downwards: by the bottom its slant has left the pixel beside the
    // button, which shows the pane again.
    EXPECT_RGB(active, button.x - 20, button.bottom() - 3, 13, 13, 20);
    EXPECT_FALSE(w.visible(tooltip));
}

TEST(GamePanelPictures, one_picture_per_status) {
    struct Case {
        const char* name;
        std::function<void(PanelWindow&)> set;
        bool signed_in = true;
    };
    // Each row starts from a fresh window, so a setter states only what differs from a newly built
    // library with a signed-in player. The empty setter of the first row shows that starting
    // state.
    const std::vector<Case> cases{
        {"checking", [](PanelWindow&) {}},
        {"unavailable",
         [](PanelWindow& w) {
             w.library().checking = false;
             // With an error text, Unavailable offers another try; the next row has the same
             // status without one and announces the game as coming soon. The sentence is long on
             // purpose of the chip's width check below.
             w.library().manifest_error = "Couldn't reach the update server. Check your connection.";
             w.entry().status = GameStatus{StatusKind::Unavailable, 0, {}};
         }},
        {"coming-soon",
         [](PanelWindow& w) {
             w.entry().status = GameStatus{StatusKind::Unavailable, 0, {}};
         }},
        {"not-installed",
         [](PanelWindow& w) {
             games::ManifestRelease r;
             r.version = "0.3.1";
             // 2.5 * 1'073'741'824 bytes, so the status line should read 2.5 GB.
             r.size = 2'684'354'560;
             w.entry().release = r;
             w.library().bundle_version = "2024.11";
             w.entry().status = GameStatus{StatusKind::NotInstalled, 0, {}};
         }},
        {"downloading", [](PanelWindow& w) { w.entry().status = GameStatus::downloading(0.42f); }},
        {"ready-to-install",
         [](PanelWindow& w) {
             w.entry().status = GameStatus{StatusKind::ReadyToInstall, 0, {}};
         }},
        {"installing",
         [](PanelWindow& w) {
             w.entry().status = GameStatus{StatusKind::Installing, 0, {}};
         }},
        {"ready", installed_and_ready},
        {"maintenance",
         [](PanelWindow& w) {
             installed_and_ready(w);
             // The status stays Ready. Together with a session that has no role, the flag makes
             // Play refused, which the loop below expects as the dimmed colour.
             w.entry().maintenance = true;
         }},
        {"update-available",
         [](PanelWindow& w) {
             installed_and_ready(w);
             games::ManifestRelease r;
             r.version = "0.3.1";
             w.entry().release = r;
             w.entry().status = GameStatus{StatusKind::UpdateAvailable, 0, {}};
         }},
        {"running",
         [](PanelWindow& w) {
             installed_and_ready(w);
             w.entry().status = GameStatus{StatusKind::Running, 0, {}};
         }},
        {"failed",
         [](PanelWindow& w) {
             w.entry().status = GameStatus::failed("The download was interrupted. Please try again.");
         }},
        {"launcher-update",
         [](PanelWindow& w) {
             games::ManifestRelease r;
             r.version = "0.1.7";
             w.library().launcher_release = r;
             w.entry().status = GameStatus{StatusKind::LauncherUpdate, 0, {}};
         }},
        {"launcher-downloading",
         [](PanelWindow& w) {
             w.entry().status = GameStatus{StatusKind::LauncherUpdate, 0, {}};
             // The launcher's own progress lives in the library, not in the game's status, whose
             // progress stays 0 here.
             w.library().launcher_update = games::LauncherUpdateState{UpdateKind::Downloading, 0.7f, {}};
         }},
        {"launcher-staged",
         [](PanelWindow& w) {
             w.entry().status = GameStatus{StatusKind::LauncherUpdate, 0, {}};
             w.library().launcher_update = games::LauncherUpdateState{UpdateKind::Staged, 1.0f, {}};
         }},
        {"blocked",
         [](PanelWindow& w) {
             installed_and_ready(w);
             w.world().resource_mut<SessionData>()->blocked = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelWindow w;
        if (c.signed_in) w.sign_in();
        // Runs after signing in, so the setter has the last word on the session as well; the
        // blocked case depends on a session being there to change.
        c.set(w);
        w.settle();
        // Taken before the checks, so a case that fails them still leaves its picture to look at.
        const RgbaImage& img = w.shot(c.name);
        const Entity button = w.one<GameActionButton>();
        if (std::string(c.name) == "blocked") {
            EXPECT_FALSE(w.visible(button));
            EXPECT_FALSE(w.visible(w.one<GameStatusChip>()));
            // The remaining checks measure the button and the chip, which this case has just shown
            // to be hidden.
            continue;
        }
        // An ASSERT leaves the whole test, not just this round, so the later cases would get no
        // picture.
        ASSERT_TRUE(w.visible(button));
        const Box b = w.box(button);
        const auto* fill = img.at(static_cast<std::uint32_t>(b.x + 6), static_cast<std::uint32_t>(b.y + 6));
        const bool maintenance = std::string(c.name) == "maintenance";
        // The red channel alone tells the looks apart: 0x7A is 122 and 0xE0 is 224, far more than
        // the tolerance of 4.
        EXPECT_NEAR(fill[0], maintenance ? 0x7A : 0xE0, 4) << "the button's look";
        const Box chip = w.box(w.one<GameStatusChip>());
        // A status without a line takes the chip out of the layout, and then it has no meaningful
        // edges to check.
        const bool has_line = w.world().get<Node>(w.one<GameStatusChip>())->style.display == Display::Flex;
        if (has_line) {
            EXPECT_NEAR(chip.right(), 1280 - 32, 0.05f) << "a long line grows the chip to the left";
            EXPECT_GT(chip.x, 355) << "and stays over the pane";
        }
    }
}

}  // namespace
}  // namespace tovik::ui::login
