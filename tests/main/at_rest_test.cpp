// The launcher at rest: the plug-ins main adds, in main's order, in a 1280 x 720 window on SDL's
// offscreen driver (software renderer), with fakes only for what lies outside the program (the
// login server's connection, the update server, the tray icon, the credential and language stores,
// the clock). In every state a player leaves it in, once the screen has settled, a few hundred
// frames on a clock moved by hand must lay out, draw and present nothing; the caret's blink is the
// one thing that may draw, and then only the caret's own rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/config/resources.hpp"
#include "core/core_plugin.hpp"
#include "core/fonts/cjk_font.hpp"
#include "core/locale/plugin.hpp"
#include "core/shell/tray.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "games/jobs.hpp"
#include "games/library.hpp"
#include "games/plugin.hpp"
#include "games/timings.hpp"
#include "networking/client.hpp"
#include "networking/plugin.hpp"
#include "networking/status.hpp"
#include "platform/fake/memory_credential_store.hpp"
#include "states/states.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/login/block_overlays.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"
#include "ui/ui_plugin.hpp"
#include "ui/components.hpp"
#include "ui/widgets/input_systems.hpp"
#include "ui/widgets/text_input_nodes.hpp"

namespace tovik {
namespace {

using namespace std::chrono_literals;
using namespace engine;
using games::GameStatus;
using StatusKind = games::GameStatus::Kind;

constexpr auto kFrame = std::chrono::nanoseconds(16'666'667);
constexpr int kRestFrames = 300;  // five seconds of the clock

struct Work {
    std::uint64_t layouts = 0;
    std::uint64_t draws = 0;
    std::uint64_t presents = 0;
    friend bool operator==(const Work&, const Work&) = default;
};
void PrintTo(const Work& w, std::ostream* os) {
    *os << "{layouts " << w.layouts << ", draws " << w.draws << ", presents " << w.presents << "}";
}

class NoLanguageStore final : public locale::LanguageStore {
public:
    std::optional<Value> get_language() override { return std::nullopt; }
    base::Result<void, std::string> set_language(std::string_view) override { return {}; }
};

struct Options {
    bool first_run = false;
    bool server_reachable = true;
};

// The launcher as main assembles it.
struct RestingLauncher {
    ManualClock clock;
    App app;
    std::optional<WindowLoop> loop;
    std::filesystem::path data = tovik::testing::make_temp_dir("tovik-at-rest");
    std::optional<Receiver<networking::NetworkRequest>> sent;
    Sender<networking::AuthNetworkResponse> answers;

    explicit RestingLauncher(Options options) : answers(make_client(options)) {
        Window w;
        w.title = core::tray::kWindowTitle;
        w.resolution.width = 1280;
        w.resolution.height = 720;
        w.resizable = false;
        w.decorations = false;
        WindowPlugin window(std::move(w));
        window.video_driver = "offscreen";
        app.add_plugins(default_window_plugins().set(TimePlugin(clock.clocks())).set(std::move(window)));
        // Frames one after the other: the loop does not wait for the display here, and counts, not
        // time, are what is asserted.
        app.insert_resource(UpdateSettings{UpdateMode::reactive(0ns), UpdateMode::reactive(0ns)});

        // The outside world.
        core::tray::TrayTimings tray_timings;
        tray_timings.hidden_wait = std::chrono::milliseconds(0);
        app.insert_resource(tray_timings);
        app.insert_resource(core::tray::TrayThreadStarter{
            [](OneshotSender<bool> ready, auto, auto, auto) -> base::Result<void, std::string> {
                ready.send(true);
                return {};
            }});
        // Port 1 on loopback: nobody listens there, so the background picture's worker finds no
        // server; the status probe answers as the server would, or not at all.
        app.insert_resource(core::ServerConfig{"127.0.0.1", 1});
        games::GameWorkers workers;
        workers.manifest_fetch = [](games::ManifestFetchJob) {};
        workers.status_probe = [reachable = options.server_reachable](networking::ServerStatusJob job) {
            if (reachable && job.report) job.report(networking::ServerStatusReport{false});
            if (job.in_flight) job.in_flight->store(false);
        };
        app.insert_resource(std::move(workers));
        games::GameTimings timings;
        timings.removed_check = std::chrono::hours(24);
        app.insert_resource(timings);
        app.insert_resource(CjkFont{std::nullopt, true});

        app.add_plugin(engine::ui::UiPlugin());
        app.add_plugin(core::CorePlugin());
        // The language as the settings store would give it.
        app.insert_resource(locale::LanguageStorage{std::make_shared<NoLanguageStore>()});
        if (options.first_run)
            app.insert_resource(locale::LanguageFirstRun{});
        else
            app.world().remove_resource<locale::LanguageFirstRun>();
        app.add_plugin(StatesPlugin());
        app.add_plugin(networking::NetworkingPlugin());
        app.add_plugin(games::GamesPlugin());
        app.insert_resource(tovik::ui::AssetFolder{std::string(TOVIK_SOURCE_DIR) + "/assets"});
        app.add_plugin(tovik::ui::LauncherUiPlugin());
        tovik::ui::login::SessionStorage storage;
        storage.store = std::make_shared<platform::fake::MemoryCredentialStore>();
        storage.dirs = platform::AppDataDirs{data / "roaming", data / "local"};
        storage.clock = [this] { return clock.clocks().wall(); };
        app.insert_resource(std::move(storage));
        loop.emplace(app);
        settle();
    }
    ~RestingLauncher() {
        loop.reset();
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    World& world() { return app.world(); }

    Sender<networking::AuthNetworkResponse> make_client(const Options&) {
        // The connection task runs; what the systems send comes to the test, and the answers are
        // the test's.
        networking::NetworkClient client;
        auto [to_test, from_systems] = channel<networking::NetworkRequest>();
        client.requests = std::move(to_test);
        sent.emplace(std::move(from_systems));
        auto [to_systems, from_test] = channel<networking::AuthNetworkResponse>();
        client.responses = std::move(from_test);
        app.insert_resource(std::move(client));
        return std::move(to_systems);
    }

    void frame() {
        clock.advance(kFrame);
        EXPECT_TRUE(loop->frame());
    }
    // State changes, translation, fonts, the first layouts and the first picture.
    void settle() {
        for (int i = 0; i < 10; ++i) frame();
    }
    Work work() {
        const auto* c = world().resource<engine::ui::UiFrameCounters>();
        return {c->layouts, c->draws, world().resource<Renderer>()->presented_frames()};
    }
    // The work of a rest; a frame in which the focused box's caret blinked may do the work of one
    // frame (each such frame is counted in `blinks`, and must have changed only a caret). What else
    // was written in a frame that did work is named in `woken`.
    struct Rest {
        Work work;
        std::uint64_t blinks = 0;
        std::uint64_t partial_draws = 0;
        std::vector<std::string> woken;
    };
    // The rectangles of the carets as the stack has them, in whole pixels.
    std::vector<engine::ui::PxRect> caret_areas() {
        std::vector<engine::ui::PxRect> out;
        for (const auto& e : world().resource<engine::ui::UiStack>()->entries) {
            if (!world().has<tovik::ui::InputCursorBar>(e.entity)) continue;
            const float x0 = std::floor(e.rect.x), y0 = std::floor(e.rect.y);
            out.push_back({x0, y0, std::ceil(e.rect.x + e.rect.w) - x0, std::ceil(e.rect.y + e.rect.h) - y0});
        }
        return out;
    }
    Rest rest(int frames = kRestFrames) {
        Rest r;
        const Work before = work();
        const std::uint64_t partials_before = world().resource<engine::ui::UiFrameCounters>()->partial_draws;
        for (int i = 0; i < frames; ++i) {
            const bool caret_was = world().resource<tovik::ui::CursorBlinkState>()->visible;
            const Written written(world());
            const Work at = work();
            frame();
            const bool blinked = caret_was != world().resource<tovik::ui::CursorBlinkState>()->visible &&
                                 !Query<Entity, With<tovik::ui::InputFocused>>(world()).is_empty();
            if (work() == at) continue;
            const std::vector<std::string> changed = written.since(world());
            if (blinked && changed == std::vector<std::string>{"Visibility"}) {
                ++r.blinks;
                // Only the caret's rectangle was redrawn.
                const auto areas = caret_areas();
                const auto& drawn = world().resource<engine::ui::UiFrameCounters>()->last_partial;
                EXPECT_NE(std::find(areas.begin(), areas.end(), drawn), areas.end())
                    << "frame " << i << ": a blink redrew " << drawn.x << "," << drawn.y << " " << drawn.w << "x"
                    << drawn.h;
                continue;
            }
            for (const auto& name : changed) r.woken.push_back("frame " + std::to_string(i) + ": " + name);
        }
        const Work after = work();
        r.work = {after.layouts - before.layouts, after.draws - before.draws, after.presents - before.presents};
        r.partial_draws = world().resource<engine::ui::UiFrameCounters>()->partial_draws - partials_before;
        return r;
    }

    // The newest change of each component the layout and the drawing watch.
    class Written {
    public:
        explicit Written(World& w) : ticks_(all(w)) {}
        std::vector<std::string> since(World& w) const {
            std::vector<std::string> out;
            const std::vector<Tick> now = all(w);
            for (std::size_t i = 0; i < now.size(); ++i)
                if (now[i] != ticks_[i]) out.emplace_back(kNames[i]);
            return out;
        }

    private:
        static std::vector<Tick> all(World& w) {
            using namespace engine::ui;
            return {latest<Node>(w),       latest<Text>(w),         latest<ComputedText>(w), latest<BackgroundColor>(w),
                    latest<BorderColor>(w), latest<BorderRadius>(w), latest<Outline>(w),      latest<UiImage>(w),
                    latest<Visibility>(w), latest<ZIndex>(w),       latest<Children>(w),     latest<Parent>(w),
                    latest<ScrollPosition>(w), latest<Window>(w),   latest<Interaction>(w)};
        }
        template <class T>
        static Tick latest(World& w) {
            const auto* s = w.find_storage<T>();
            return s ? s->latest_change() + s->size() : 0;
        }
        static constexpr const char* kNames[] = {"Node",    "Text",       "ComputedText", "BackgroundColor",
                                                 "BorderColor", "BorderRadius", "Outline", "UiImage",
                                                 "Visibility", "ZIndex",   "Children", "Parent",
                                                 "ScrollPosition", "Window", "Interaction"};
        std::vector<Tick> ticks_;
    };

    void enter(LoginState state) {
        world().resource_mut<NextState<LoginState>>()->set(state);
        settle();
    }
    void sign_in() {
        auto& s = *world().resource_mut<tovik::ui::login::SessionData>();
        s.nickname = "Kestrel";
        s.refresh_token = base::SecretString("rt");
        s.player_id = 42;
        enter(LoginState::LoggedIn);
    }
    games::GameLibrary& library() { return *world().resource_mut<games::GameLibrary>(); }
    games::GameEntry& entry() { return library().game_entry_mut(games::GameId::ulmora()); }
};

void installed_and_ready(RestingLauncher& l) {
    l.entry().installed = games::InstalledInfo{"0.3.0", "ulmora-client.exe", 0, "x64"};
    l.entry().status = GameStatus{StatusKind::Ready, 0, {}};
    l.library().bundle_version = "2024.11";
    l.library().checking = false;
}

// Each state a player leaves the launcher in, reached the way the program reaches it.
struct RestCase {
    const char* name;
    Options options;
    std::function<void(RestingLauncher&)> reach;
};

const std::vector<RestCase>& rest_cases() {
    static const std::vector<RestCase> cases{
        {"first-start language picker", {true, false}, [](RestingLauncher&) {}},
        {"sign-in form, server reachable", {false, true}, [](RestingLauncher&) {}},
        {"sign-in form, no server", {false, false}, [](RestingLauncher&) {}},
        {"registration form", {false, true},
         [](RestingLauncher& l) {
             l.world().resource_mut<tovik::ui::login::LoginFormData>()->register_mode = true;
             l.settle();
         }},
        {"code form, resend clock run out", {false, true},
         [](RestingLauncher& l) {
             l.enter(LoginState::AwaitingCode);
             l.clock.advance(std::chrono::minutes(10));
             l.settle();
         }},
        {"penalty overlay", {false, true},
         [](RestingLauncher& l) {
             const std::vector<networking::PenaltyDisplay> penalties = {
                 {"H", std::string("Aimbot in ranked matches"), std::nullopt, "2024-05-03 14:07", "2024-06-03 14:07"},
             };
             CommandQueue queue;
             Commands commands(&l.world(), &queue);
             tovik::ui::login::spawn_penalty_modal(commands, *l.world().resource<tovik::ui::UiTheme>(), penalties,
                                                   std::string("B"));
             queue.apply(l.world());
             l.settle();
         }},
        {"game panel, checking", {false, true}, [](RestingLauncher& l) { l.sign_in(); }},
        {"game panel, unavailable", {false, false},
         [](RestingLauncher& l) {
             l.library().checking = false;
             l.library().manifest_error = "Couldn't reach the update server. Check your connection.";
             l.entry().status = GameStatus{StatusKind::Unavailable, 0, {}};
             l.sign_in();
         }},
        {"game panel, not installed", {false, true},
         [](RestingLauncher& l) {
             games::ManifestRelease r;
             r.version = "0.3.1";
             r.size = 2'684'354'560;
             l.entry().release = r;
             l.library().checking = false;
             l.library().bundle_version = "2024.11";
             l.entry().status = GameStatus{StatusKind::NotInstalled, 0, {}};
             l.sign_in();
         }},
        {"game panel, downloading", {false, true},
         [](RestingLauncher& l) {
             l.entry().status = GameStatus::downloading(0.42f);
             l.sign_in();
         }},
        {"game panel, ready to install", {false, true},
         [](RestingLauncher& l) {
             l.entry().status = GameStatus{StatusKind::ReadyToInstall, 0, {}};
             l.sign_in();
         }},
        {"game panel, installing", {false, true},
         [](RestingLauncher& l) {
             l.entry().status = GameStatus{StatusKind::Installing, 0, {}};
             l.sign_in();
         }},
        {"game panel, ready", {false, true},
         [](RestingLauncher& l) {
             installed_and_ready(l);
             l.sign_in();
         }},
        {"game panel, update available", {false, true},
         [](RestingLauncher& l) {
             installed_and_ready(l);
             games::ManifestRelease r;
             r.version = "0.3.1";
             l.entry().release = r;
             l.entry().status = GameStatus{StatusKind::UpdateAvailable, 0, {}};
             l.sign_in();
         }},
        {"game panel, maintenance", {false, true},
         [](RestingLauncher& l) {
             installed_and_ready(l);
             l.entry().maintenance = true;
             l.sign_in();
         }},
        {"game panel, failed", {false, true},
         [](RestingLauncher& l) {
             l.entry().status = GameStatus::failed("The download was interrupted. Please try again.");
             l.sign_in();
         }},
        {"hidden in the tray", {false, true},
         [](RestingLauncher& l) {
             l.world().send_event(core::tray::HideToTray{});
             l.settle();
         }},
    };
    return cases;
}

TEST(LauncherAtRest, a_settled_screen_lays_out_draws_and_presents_nothing) {
    for (const RestCase& c : rest_cases()) {
        SCOPED_TRACE(c.name);
        RestingLauncher launcher(c.options);
        c.reach(launcher);
        EXPECT_GT(launcher.work().presents, 0u) << "the screen was shown at least once";
        const auto rest = launcher.rest();
        const std::uint64_t b = rest.blinks;
        // A blink is drawn and presented, with no layout pass, and as the caret's rectangle alone.
        EXPECT_EQ(rest.work, (Work{0, b, b})) << ::testing::PrintToString(rest.woken);
        EXPECT_EQ(rest.partial_draws, b);
        // A focused box's caret blinks through five seconds of rest.
        if (!Query<Entity, With<tovik::ui::InputFocused>>(launcher.world()).is_empty()) {
            EXPECT_GT(b, 2u);
        }
        EXPECT_TRUE(rest.woken.empty()) << ::testing::PrintToString(rest.woken);
    }
}

}  // namespace
}  // namespace tovik
