// The game panel: its texts in two languages over the library's states, the size and percentage
// formats, the action button's looks, tooltip and presses, the blocked account, writes only on a
// real change, and the panel as the login plug-in builds and runs it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/locale/plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "games/events.hpp"
#include "games/library.hpp"
#include "games/plugin.hpp"
#include "tests/ui/login/language_pick.hpp"
#include "tests/ui/login/launcher_fixture.hpp"
#include "ui/login/bundle_version.hpp"
#include "ui/login/game_panel.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {
namespace {

namespace eui = engine::ui;
using engine::Entity;
using games::GameStatus;
using StatusKind = games::GameStatus::Kind;
using UpdateKind = games::LauncherUpdateState::Kind;

// A running total over all frames of one App. It is not reset between frames, which lets a test
// see that a held press adds nothing.
struct RequestCount {
    int sent = 0;
};
// Reads what handle_game_action_clicks sent. It is ordered after that system below, so a press
// shows up in the count within the same frame.
void count_requests(engine::EventReader<games::GameActionRequest> requests, engine::ResMut<RequestCount> count) {
    for (const auto& request : requests.read()) {
        (void)request;
        ++count->sent;
    }
}

// A size of 0 makes the status line show the version alone, without the separator and the size.
games::ManifestRelease release(std::string version, std::uint64_t size = 0) {
    games::ManifestRelease r;
    r.version = std::move(version);
    r.size = size;
    return r;
}
// The panel's texts depend on the version only; the other fields are fixed fillers.
games::InstalledInfo installed(std::string version) {
    return games::InstalledInfo{std::move(version), "g.exe", 0, "x64"};
}

// The panel alone under a stand-in pane, with its five systems and the localisation; the pointer
// state is written by the test, as picking would.
struct Panel {
    engine::App app;

    // The resources have to exist before the panel is built, because the build step reads the
    // theme and the library. The systems are registered here but first run in frame(), so a test
    // can look at the panel as built.
    Panel() {
        app.add_plugin(locale::LocalePlugin{});
        app.world().remove_resource<locale::LanguageFirstRun>();
        app.init_resource<UiTheme>();
        app.init_resource<games::GameLibrary>();
        app.init_resource<SessionData>();
        app.init_resource<RequestCount>();
        app.insert_resource(screen::ActiveGameTab{games::GameId::ulmora()});
        // The state is put in as a plain resource, with no transition to wait for. sign_in()
        // replaces it the same way.
        app.insert_resource(engine::State<LoginState>(LoginState::EmailInput));
        add_game_panel_systems(app);
        // Without this order the count could lag a frame behind, and the click tests, which read
        // it after a single frame, would miss the press.
        app.add_systems(engine::Update, engine::system(count_requests).after(handle_game_action_clicks));
        engine::CommandQueue queue;
        engine::Commands commands(&world(), &queue);
        // The parent carries BackgroundImageContainer as the real pane does. The image handles are
        // empty since these tests look at tints and never at pixels.
        commands.spawn(eui::Node{}, BackgroundImageContainer{}).with_children([&](engine::ChildBuilder& b) {
            build_game_panel(b, theme(), eui::ImageHandle{}, eui::ImageHandle{}, library());
        });
        // The spawns are only recorded until this point; before it, one() would find no part of
        // the panel.
        queue.apply(world());
    }

    engine::World& world() { return app.world(); }
    const UiTheme& theme() { return *world().resource<UiTheme>(); }
    const games::GameLibrary& library() { return *world().resource<games::GameLibrary>(); }
    games::GameLibrary& library_mut() { return *world().resource_mut<games::GameLibrary>(); }
    games::GameEntry& entry() { return library_mut().game_entry_mut(games::GameId::ulmora()); }
    SessionData& session() { return *world().resource_mut<SessionData>(); }
    // Takes effect for the systems of the next frame, with no transition in between.
    void sign_in(bool yes) {
        world().insert_resource(engine::State<LoginState>(yes ? LoginState::LoggedIn : LoginState::EmailInput));
    }
    void language(locale::Language l) { world().resource_mut<locale::CurrentLanguage>()->language = l; }
    void frame() { app.update(); }

    // Finds the single entity with the marker. If there is none, the failure is recorded with the
    // marker's type name and the null entity is returned, so the test body goes on; look for this
    // message first when a later line of the same test breaks.
    template <class Marker>
    Entity one() {
        auto e = engine::Query<Entity, engine::With<Marker>>(world()).single();
        EXPECT_TRUE(e) << typeid(Marker).name();
        return e ? *e : Entity::null();
    }
    // Reads the first span only, which is where the panel's texts are. No spans and an empty first
    // span both come back as "".
    std::string text_of(Entity e) {
        const auto& spans = world().get<eui::Text>(e)->paragraph.spans;
        return spans.empty() ? std::string() : spans[0].text;
    }
    std::string action() { return text_of(one<GameActionText>()); }
    std::string status() { return text_of(one<GameStatusText>()); }
    // Looks at the layout style, not at Visibility. An empty line removes the chip from the
    // layout, whereas a blocked account hides it and keeps its space; the tests tell the two
    // apart.
    bool chip_displayed() { return world().get<eui::Node>(one<GameStatusChip>())->style.display == eui::Display::Flex; }
    // The component as the systems wrote it. No layout runs here, so Inherited stands for shown.
    eui::Visibility visibility(Entity e) { return *world().get<eui::Visibility>(e); }
    // The value stays until the next call, as no picking overwrites it. Leaving it at Pressed over
    // two frames is therefore a held press.
    void point(eui::Interaction i) { *world().get_mut<eui::Interaction>(one<GameActionButton>()) = i; }
    int requests() { return world().resource<RequestCount>()->sent; }
};

TEST(GamePanelTexts, status_and_action_follow_the_library_in_english_and_portuguese) {
    struct Case {
        const char* name;
        std::function<void(Panel&)> set;
        std::string status_en, action_en, status_pt, action_pt;
    };
    // These helpers return setters that run later, inside the loop, so they capture their
    // arguments by value.
    auto status = [](GameStatus s) { return [s](Panel& p) { p.entry().status = s; }; };
    auto kind = [](StatusKind k) { return [k](Panel& p) { p.entry().status = GameStatus{k, 0.0f, {}}; }; };
    auto ready = [](std::function<void(Panel&)> more = {}) {
        return [more](Panel& p) {
            p.entry().status = GameStatus{StatusKind::Ready, 0.0f, {}};
            p.entry().installed = installed("0.3.0");
            // An empty std::function tests as false and is skipped. Otherwise it runs last and can
            // add to or override the Ready setup.
            if (more) more(p);
        };
    };
    // Sets the game's status as well as the launcher's own state, because the launcher's texts
    // appear only while the game is in LauncherUpdate.
    auto launcher = [](UpdateKind k, float progress = 0, std::string message = {}) {
        return [=](Panel& p) {
            p.entry().status = GameStatus{StatusKind::LauncherUpdate, 0.0f, {}};
            p.library_mut().launcher_update = games::LauncherUpdateState{k, progress, message};
            p.library_mut().launcher_release = release("0.1.7");
        };
    };
    // Each row gives the status line and the button label in English, then the same two in
    // Portuguese. Finished texts, such as a manifest error or a failure message, are passed
    // through untranslated and so are equal in both languages.
    const std::vector<Case> cases{
        {"nothing known yet", [](Panel&) {}, "Checking for updates…", "Checking…", "Procurando atualizações…",
         "Verificando…"},
        {"no release, no error", kind(StatusKind::Unavailable), "Not available yet", "Coming soon",
         "Ainda não disponível", "Em breve"},
        {"the manifest failed: its finished text",
         [](Panel& p) {
             p.entry().status = GameStatus{StatusKind::Unavailable, 0.0f, {}};
             p.library_mut().manifest_error = "Server unreachable";
         },
         "Server unreachable", "Try again", "Server unreachable", "Tentar novamente"},
        {"an empty manifest error",
         [](Panel& p) {
             p.entry().status = GameStatus{StatusKind::Unavailable, 0.0f, {}};
             // An empty message is still an error: the label offers another try, where the row
             // without any error says "Coming soon". Only the line, and with it the chip, is gone.
             p.library_mut().manifest_error = "";
         },
         "", "Try again", "", "Tentar novamente"},
        {"not installed, with a size",
         [](Panel& p) {
             p.entry().status = GameStatus{StatusKind::NotInstalled, 0.0f, {}};
             // 1'073'741'824 bytes is exactly 1024 * 1024 * 1024, hence "1.0 GB".
             p.entry().release = release("0.3.1", 1'073'741'824);
         },
         "Version 0.3.1 · 1.0 GB", "Download", "Versão 0.3.1 · 1.0 GB", "Baixar"},
        {"not installed, size 0: the version only",
         [](Panel& p) {
             p.entry().status = GameStatus{StatusKind::NotInstalled, 0.0f, {}};
             p.entry().release = release("0.3.1", 0);
         },
         "Version 0.3.1", "Download", "Versão 0.3.1", "Baixar"},
        {"not installed, no release", kind(StatusKind::NotInstalled), "", "Download", "", "Baixar"},
        {"first download", status(GameStatus::downloading(0.125f)), "Downloading… 13%", "Downloading…", "Baixando… 13%",
         "Baixando…"},
        {"update download",
         [](Panel& p) {
             p.entry().status = GameStatus::downloading(0.5f);
             // is_update changes the button's label from "Downloading…" to "Updating…" and leaves
             // the status line alone.
             p.entry().is_update = true;
         },
         "Downloading… 50%", "Updating…", "Baixando… 50%", "Atualizando…"},
        {"first package waiting", kind(StatusKind::ReadyToInstall), "Download complete, ready to install", "Install",
         "Download concluído, pronto para instalar", "Instalar"},
        {"update package waiting",
         [](Panel& p) {
             p.entry().status = GameStatus{StatusKind::ReadyToInstall, 0.0f, {}};
             // For a first install the waiting package offers "Install"; for an update the label
             // already says "Updating…".
             p.entry().is_update = true;
         },
         "Download complete, ready to install", "Updating…", "Download concluído, pronto para instalar",
         "Atualizando…"},
        {"first install", kind(StatusKind::Installing), "Installing the game…", "Installing…", "Instalando o jogo…",
         "Instalando…"},
        {"update install",
         [](Panel& p) {
             p.entry().status = GameStatus{StatusKind::Installing, 0.0f, {}};
             p.entry().is_update = true;
         },
         "Installing the game…", "Updating…", "Instalando o jogo…", "Atualizando…"},
        {"ready", ready(), "Version 0.3.0 installed", "Play", "Versão 0.3.0 instalada", "Jogar"},
        {"ready, launch pending", ready([](Panel& p) { p.world().insert_resource(games::PendingLaunch{}); }),
         "Version 0.3.0 installed", "Opening…", "Versão 0.3.0 instalada", "Abrindo…"},
        {"ready with a local client: no line", ready([](Panel& p) { p.entry().dev_client = games::DevClient{}; }), "",
         "Play", "", "Jogar"},
        {"ready, installed version unknown", kind(StatusKind::Ready), "", "Play", "", "Jogar"},
        {"maintenance, no role", ready([](Panel& p) { p.entry().maintenance = true; }), "Version 0.3.0 installed",
         "Maintenance", "Versão 0.3.0 instalada", "Manutenção"},
        {"maintenance, administrator", ready([](Panel& p) {
             p.entry().maintenance = true;
             // The role is compared exactly. "Ad" lifts the maintenance block, and the two rows
             // after this one show that neither another case nor a longer word does.
             p.session().status = "Ad";
         }),
         "Version 0.3.0 installed", "Play", "Versão 0.3.0 instalada", "Jogar"},
        {"maintenance, \"ad\" is not the administrator", ready([](Panel& p) {
             p.entry().maintenance = true;
             p.session().status = "ad";
         }),
         "Version 0.3.0 installed", "Maintenance", "Versão 0.3.0 instalada", "Manutenção"},
        {"maintenance, \"Adm\" is not the administrator", ready([](Panel& p) {
             p.entry().maintenance = true;
             p.session().status = "Adm";
         }),
         "Version 0.3.0 installed", "Maintenance", "Versão 0.3.0 instalada", "Manutenção"},
        {"maintenance, launch pending: maintenance wins", ready([](Panel& p) {
             p.entry().maintenance = true;
             // A pending launch would turn the label into "Opening…", as in the row further up,
             // but maintenance is decided first.
             p.world().insert_resource(games::PendingLaunch{});
         }),
         "Version 0.3.0 installed", "Maintenance", "Versão 0.3.0 instalada", "Manutenção"},
        {"maintenance blocks only Ready",
         [](Panel& p) {
             p.entry().status = GameStatus::downloading(0.0f);
             // The flag matters only while the game could be played, so a download goes on with
             // its usual texts. Zero progress is written out as 0% and not left empty.
             p.entry().maintenance = true;
         },
         "Downloading… 0%", "Downloading…", "Baixando… 0%", "Baixando…"},
        {"update available",
         [](Panel& p) {
             p.entry().status = GameStatus{StatusKind::UpdateAvailable, 0.0f, {}};
             p.entry().installed = installed("0.3.0");
             p.entry().release = release("0.3.1");
         },
         "New version 0.3.1 available (installed: 0.3.0)", "Update", "Nova versão 0.3.1 disponível (instalada: 0.3.0)",
         "Atualizar"},
        {"update available, versions missing", kind(StatusKind::UpdateAvailable),
         "New version  available (installed: )", "Update", "Nova versão  disponível (instalada: )", "Atualizar"},
        {"running", kind(StatusKind::Running), "The game is running", "Running", "O jogo está aberto", "Em execução"},
        {"failed: its finished text", status(GameStatus::failed("Disk full")), "Disk full", "Try again", "Disk full",
         "Tentar novamente"},
        {"launcher update offered", launcher(UpdateKind::Idle), "New launcher version (0.1.7) — update to play",
         "Update launcher", "Nova versão do launcher (0.1.7) — atualize para jogar", "Atualizar launcher"},
        {"launcher update offered, release gone",
         [](Panel& p) {
             p.entry().status = GameStatus{StatusKind::LauncherUpdate, 0.0f, {}};
             // With no release the version is filled in as an empty string, which leaves the
             // brackets standing in the sentence. The rows with missing versions pin the same
             // behaviour for a game update.
             p.library_mut().launcher_release.reset();
         },
         "New launcher version () — update to play", "Update launcher",
         "Nova versão do launcher () — atualize para jogar", "Atualizar launcher"},
        {"launcher downloading", launcher(UpdateKind::Downloading, 0.5f), "Downloading… 50%", "Updating…",
         "Baixando… 50%", "Atualizando…"},
        {"launcher staged", launcher(UpdateKind::Staged), "Restarting to finish the launcher update…", "Updating…",
         "Reiniciando para concluir a atualização do launcher…", "Atualizando…"},
        {"launcher update failed", launcher(UpdateKind::Failed, 0, "Swap failed"), "Swap failed", "Try again",
         "Swap failed", "Tentar novamente"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        // Signed in throughout, so that a refusal in these cases comes from maintenance and not
        // from a missing login.
        p.sign_in(true);
        c.set(p);
        p.frame();
        EXPECT_EQ(p.status(), c.status_en);
        EXPECT_EQ(p.action(), c.action_en);
        EXPECT_EQ(p.chip_displayed(), !c.status_en.empty()) << "an empty line takes the chip out of the layout";
        // The library is left as it is, so the new language alone has to make the panel rewrite
        // its texts. One frame is enough here because the change is made before the frame starts.
        p.language(locale::Language::PtBr);
        p.frame();
        EXPECT_EQ(p.status(), c.status_pt);
        EXPECT_EQ(p.action(), c.action_pt);
        p.language(locale::Language::En);
        p.frame();
    }
}

TEST(GamePanelTexts, sizes_and_percentages_round_to_the_nearest_with_halves_up) {
    // The unit is chosen from the byte count before rounding. That is why 1'073'741'823 bytes
    // reads "1024 MB" and is not promoted to "1.0 GB". Gigabytes are rounded to tenths:
    // 1'342'177'280 bytes is 1.25 GB, or 12.5 tenths, which goes up to 13 and reads "1.3 GB".
    const std::vector<std::pair<std::uint64_t, std::string>> sizes{
        {1, "1 MB"},                       // raised to 1
        {524'288, "1 MB"},                 // half a megabyte, raised to 1
        {1'048'576, "1 MB"},               //
        {1'572'863, "1 MB"},               // just under 1.5
        {1'572'864, "2 MB"},               // 1.5 exactly: up
        {1'073'741'823, "1024 MB"},        // a byte short of the gigabyte stays in megabytes
        {1'073'741'824, "1.0 GB"},         //
        {1'342'177'280, "1.3 GB"},         // 1.25 exactly: up
        {1'341'103'000, "1.2 GB"},         // just under 1.25
        {10'683'731'149, "10.0 GB"},       // 9.95 and a bit: the carry reaches the units
        {5'000'000'000'000, "4656.6 GB"},  // no larger unit
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(format_package_size(bytes), text) << bytes;

    // 0.125 is exact in binary, so 12.5 is a true half: rounding halves to the even neighbour
    // would give 12, and the expected 13 rules that out. 0.996 is 99.6 and already shows 100
    // before the download is complete.
    const std::vector<std::pair<float, long>> percents{
        {0.0f, 0}, {0.004f, 0}, {0.125f, 13}, {0.375f, 38}, {0.5f, 50}, {0.994f, 99}, {0.996f, 100}, {1.0f, 100},
    };
    for (const auto& [fraction, percent] : percents) EXPECT_EQ(progress_percent(fraction), percent) << fraction;
}

TEST(GamePanelTexts, texts_are_empty_until_the_first_frame_fills_them) {
    Panel p;
    // An installed version is known, but the status is still the initial one, so the first frame
    // must show the checking texts and not this version.
    p.entry().installed = installed("0.3.0");
    EXPECT_EQ(p.action(), "");
    EXPECT_EQ(p.status(), "");
    const Entity tooltip_text = p.one<GameActionTooltipText>();
    EXPECT_EQ(p.text_of(tooltip_text), "");
    p.frame();
    EXPECT_EQ(p.action(), "Checking…");
    EXPECT_EQ(p.status(), "Checking for updates…");
    // The tooltip has its text although nobody points at the button: it is filled while hidden.
    EXPECT_EQ(p.text_of(tooltip_text), "Sign in to your account to play.") << "filled from its key";
}

// The language picker sets the language in the update step; translate answers in it only after the
// post-update step, a frame after the resource changed.
TEST(GamePanelTexts, a_language_picked_during_the_update_step_shows_in_the_next_frame) {
    Panel p;
    p.app.init_resource<testing::LanguagePick>();
    // Running before sync_game_panels is the difficult order. The panel's system sees the changed
    // resource in the same frame, while translate still answers in the old language, so one
    // rewrite at that moment would leave the English texts in place.
    p.app.add_systems(engine::Update, engine::system(testing::apply_language_pick).before(sync_game_panels));
    // Every `Tr` text is re-translated when the language changes, which would wake the panel through
    // its texts; without one, only the language becoming active can.
    ASSERT_TRUE(p.world().remove<locale::Tr>(p.one<GameActionTooltipText>()));
    // Two frames let the first texts and their follow-up changes pass, so nothing left over from
    // the build can trigger the rewrite tested below.
    p.frame();
    p.frame();
    ASSERT_EQ(p.action(), "Checking…");
    p.world().resource_mut<testing::LanguagePick>()->language = locale::Language::PtBr;
    // In this frame the pick is written and Portuguese becomes active after the update step; the
    // texts can follow only in the next one.
    p.frame();
    p.frame();
    EXPECT_EQ(p.action(), "Verificando…");
    EXPECT_EQ(p.status(), "Procurando atualizações…");
}

TEST(GamePanelProgress, the_bar_shows_the_game_download_or_the_launcher_download) {
    struct Case {
        const char* name;
        GameStatus status;
        games::LauncherUpdateState launcher;
        bool shown;
        float width;
    };
    // The launcher's progress counts only while the game's status is LauncherUpdate and the
    // launcher is Downloading. The row with a Ready game has a launcher at 0.5 and still expects
    // no bar. Widths are percentages of the track, so 0.25 gives 25.
    const std::vector<Case> cases{
        {"game download", GameStatus::downloading(0.25f), {}, true, 25},
        {"launcher download",
         GameStatus{StatusKind::LauncherUpdate, 0, {}},
         {UpdateKind::Downloading, 0.5f, {}},
         true,
         50},
        {"launcher staged", GameStatus{StatusKind::LauncherUpdate, 0, {}}, {UpdateKind::Staged, 1.0f, {}}, false, 0},
        {"launcher downloading, game not in LauncherUpdate",
         GameStatus{StatusKind::Ready, 0, {}},
         {UpdateKind::Downloading, 0.5f, {}},
         false,
         0},
        {"installing", GameStatus{StatusKind::Installing, 0, {}}, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.entry().status = GameStatus::downloading(0.75f);  // something to clear
        p.frame();
        p.entry().status = c.status;
        p.library_mut().launcher_update = c.launcher;
        // The second frame has to undo the first: a hidden bar must also have its fill back at 0
        // and not keep the earlier 75 percent.
        p.frame();
        EXPECT_EQ(p.visibility(p.one<GameProgressTrack>()),
                  c.shown ? eui::Visibility::Inherited : eui::Visibility::Hidden);
        EXPECT_EQ(p.world().get<eui::Node>(p.one<GameProgressFill>())->style.width, eui::percent(c.width));
    }
}

// No frame runs in this test, so what it checks comes from build_game_panel alone. Without the
// right value at build time, the first picture could show an empty track or lack a running
// download's bar.
TEST(GamePanelProgress, the_track_is_shown_at_build_only_for_a_download) {
    for (bool downloading : {false, true}) {
        engine::App app;
        app.init_resource<UiTheme>();
        // A local library handed to the builder by reference. It lives to the end of the round,
        // past the point where the children are built.
        games::GameLibrary library;
        if (downloading) library.game_entry_mut(games::GameId::ulmora()).status = GameStatus::downloading(0.1f);
        engine::CommandQueue queue;
        engine::Commands commands(&app.world(), &queue);
        commands.spawn(eui::Node{}).with_children([&](engine::ChildBuilder& b) {
            build_game_panel(b, UiTheme{}, eui::ImageHandle{}, eui::ImageHandle{}, library);
        });
        queue.apply(app.world());
        auto track = engine::Query<Entity, engine::With<GameProgressTrack>>(app.world()).single();
        ASSERT_TRUE(track);
        EXPECT_EQ(*app.world().get<eui::Visibility>(*track),
                  downloading ? eui::Visibility::Inherited : eui::Visibility::Hidden);
    }
}

// The looks of the action button: what the player can do decides between active and inactive.
struct Situation {
    const char* name;
    StatusKind status;
    bool signed_in;
    bool maintenance;
    // Becomes the session's status text; nullopt means the player has no role.
    std::optional<std::string> role;
    bool blocked = false;
};
// Replaces the status as a whole, which resets the progress to 0; a test that needs progress sets
// it afterwards. Nothing reaches the panel's parts until the next frame.
void put(Panel& p, const Situation& s) {
    p.entry().status = GameStatus{s.status, 0.0f, {}};
    p.entry().maintenance = s.maintenance;
    p.session().status = s.role;
    p.session().blocked = s.blocked;
    p.sign_in(s.signed_in);
}
// The flag is true where Play is refused: the status is Ready and the player is signed out, or
// maintenance is on without the role "Ad". In other statuses the button acts even when signed out,
// as the downloading and running rows show. The looks, tooltip and click tests share this table,
// so a changed rule has to hold in all three.
const std::vector<std::pair<Situation, bool>>& situations_and_whether_play_is_refused() {
    static const std::vector<std::pair<Situation, bool>> table{
        {{"ready, signed in", StatusKind::Ready, true, false, std::nullopt}, false},
        {{"ready, signed out", StatusKind::Ready, false, false, std::nullopt}, true},
        {{"ready, maintenance", StatusKind::Ready, true, true, "P"}, true},
        {{"ready, maintenance, signed out", StatusKind::Ready, false, true, std::nullopt}, true},
        {{"ready, maintenance, administrator", StatusKind::Ready, true, true, "Ad"}, false},
        {{"downloading, signed out", StatusKind::Downloading, false, true, std::nullopt}, false},
        {{"running, signed out", StatusKind::Running, false, false, std::nullopt}, false},
    };
    return table;
}

TEST(GameActionLooks, colours_follow_the_look_and_the_pointer) {
    const UiTheme theme;
    const eui::Color on_accent = theme.text_on_accent;
    // The inactive label keeps the text colour and lowers only its opacity to 0.6.
    const eui::Color dimmed{on_accent.r, on_accent.g, on_accent.b, 0.6f};
    for (const auto& [situation, inactive] : situations_and_whether_play_is_refused()) {
        SCOPED_TRACE(situation.name);
        Panel p;
        put(p, situation);
        const Entity button = p.one<GameActionButton>();
        const Entity chip = p.one<bundle_version::BundleVersionChip>();
        const Entity tooltip = p.one<GameActionTooltip>();
        // Both colours are read before the first frame, so they are the ones the panel was built
        // with and serve as the reference for parts that must not be recoloured.
        const eui::Color chip_colour = p.world().get<eui::BackgroundColor>(chip)->color;
        const eui::Color tooltip_colour = p.world().get<eui::BackgroundColor>(tooltip)->color;
        struct Look {
            eui::Interaction pointer;
            eui::Color fill;
        };
        // None comes last on purpose of the order: after Hovered and Pressed it shows that the
        // plain colour returns when the pointer leaves.
        const std::vector<Look> looks{
            {eui::Interaction::Hovered, inactive ? theme.accent_disabled : theme.accent_hover},
            {eui::Interaction::Pressed, inactive ? theme.accent_disabled : theme.accent_pressed},
            {eui::Interaction::None, inactive ? theme.accent_disabled : theme.accent}};
        for (const Look& look : looks) {
            p.point(look.pointer);
            p.frame();
            EXPECT_EQ(p.world().get<eui::BackgroundColor>(button)->color, look.fill) << int(look.pointer);
            EXPECT_EQ(p.world().get<eui::Text>(p.one<GameActionText>())->paragraph.spans[0].color,
                      inactive ? dimmed : on_accent);
            int pieces = 0;
            for (Entity child : *p.world().get<engine::Children>(button))
                if (p.world().has<screen::TabDiagonalPiece>(child)) {
                    EXPECT_EQ(p.world().get<eui::UiImage>(child)->tint, look.fill);
                    ++pieces;
                }
            // Guards the loop above, which would pass without checking anything if the button had
            // no diagonal pieces.
            EXPECT_EQ(pieces, 2);
            EXPECT_EQ(p.world().get<eui::BackgroundColor>(chip)->color, chip_colour)
                << "the version chip keeps its own";
            EXPECT_EQ(p.world().get<eui::BackgroundColor>(tooltip)->color, tooltip_colour);
        }
        // The tab's pieces are not the button's.
        const Entity tab = p.one<screen::BackgroundTabButton>();
        // By now the pointer is off the button, so a button colour that leaked onto the tab would
        // show in the rows where Play is refused: accent_disabled in place of accent.
        for (Entity child : *p.world().get<engine::Children>(tab)) {
            // Children without an image, such as a text, give a null pointer and are passed over.
            if (const auto* image = p.world().get<eui::UiImage>(child)) {
                EXPECT_EQ(image->tint, theme.accent);
            }
        }
    }
}

TEST(GameActionTooltip, shown_on_hover_only_where_play_is_refused_with_the_reason) {
    for (const auto& [situation, refused] : situations_and_whether_play_is_refused()) {
        SCOPED_TRACE(situation.name);
        Panel p;
        put(p, situation);
        const Entity tooltip = p.one<GameActionTooltip>();
        const Entity text = p.one<GameActionTooltipText>();
        // Predicts the reason from the row. Maintenance goes before the missing login: the row
        // that is both signed out and under maintenance expects the maintenance text. A missing
        // role compares unequal to "Ad" and so does not lift it.
        const bool maintenance =
            situation.maintenance && situation.status == StatusKind::Ready && situation.role != "Ad";
        p.frame();
        EXPECT_EQ(p.visibility(tooltip), eui::Visibility::Hidden) << "not pointed at";
        // The key is kept right even while the tooltip is hidden. Where Play is not refused it
        // rests on the login text, which nobody gets to see.
        EXPECT_EQ(p.world().get<locale::Tr>(text)->key,
                  maintenance ? "game-action-maintenance-tooltip" : "game-login-required");
        // A pressed button still counts as pointed at, so the tooltip must not vanish during the
        // click.
        for (eui::Interaction pointer : {eui::Interaction::Hovered, eui::Interaction::Pressed}) {
            p.point(pointer);
            p.frame();
            EXPECT_EQ(p.visibility(tooltip), refused ? eui::Visibility::Inherited : eui::Visibility::Hidden)
                << int(pointer);
        }
        EXPECT_EQ(p.text_of(text), maintenance ? "The game is under maintenance. Please come back later."
                                               : "Sign in to your account to play.");
        p.point(eui::Interaction::None);
        p.frame();
        EXPECT_EQ(p.visibility(tooltip), eui::Visibility::Hidden);
    }
}

TEST(GameActionClicks, a_press_asks_for_the_action_unless_play_is_refused_or_the_account_blocked) {
    // A copy, because the shared table is constant and the blocked rows belong to this test only.
    auto table = situations_and_whether_play_is_refused();
    // Here the flag means that the press is ignored. An unblocked download accepts presses, so
    // this row shows that a blocked account stops them in other statuses than Ready too.
    table.push_back({{"downloading, blocked", StatusKind::Downloading, true, false, std::nullopt, true}, true});
    table.push_back({{"ready, signed in, blocked", StatusKind::Ready, true, false, std::nullopt, true}, true});
    for (const auto& [situation, ignored] : table) {
        SCOPED_TRACE(situation.name);
        Panel p;
        put(p, situation);
        p.frame();
        p.point(eui::Interaction::Hovered);
        p.frame();
        EXPECT_EQ(p.requests(), 0) << "hovering is not pressing";
        p.point(eui::Interaction::Pressed);
        // The click system and the counter both run in this one frame, in that order.
        p.frame();
        EXPECT_EQ(p.requests(), ignored ? 0 : 1);
        // The interaction is still Pressed but has not changed since the last frame, so no second
        // request may follow.
        p.frame();
        EXPECT_EQ(p.requests(), ignored ? 0 : 1) << "a held press counts once";
    }
    Panel p;
    // The request needs the chosen tab to know its game. With the resource gone, the press must be
    // dropped and the systems must still run.
    p.world().remove_resource<screen::ActiveGameTab>();
    p.point(eui::Interaction::Pressed);
    p.frame();
    EXPECT_EQ(p.requests(), 0) << "no tab chosen, no game to ask for";
}

TEST(GamePanelBlocked, a_blocked_account_hides_the_button_and_the_status_chip) {
    Panel p;
    // A download keeps both the chip and the progress bar in view, so the test can tell what
    // blocking hides from what it leaves.
    p.entry().status = GameStatus::downloading(0.3f);
    p.frame();
    const Entity button = p.one<GameActionButton>();
    const Entity chip = p.one<GameStatusChip>();
    const Entity track = p.one<GameProgressTrack>();
    EXPECT_EQ(p.visibility(button), eui::Visibility::Inherited);
    p.session().blocked = true;
    p.frame();
    EXPECT_EQ(p.visibility(button), eui::Visibility::Hidden);
    EXPECT_EQ(p.visibility(chip), eui::Visibility::Hidden);
    EXPECT_EQ(p.visibility(track), eui::Visibility::Inherited) << "the progress bar is not the blocked part";
    EXPECT_TRUE(p.chip_displayed()) << "hidden, not taken out of the layout";
    // Unblocking has to restore both parts by itself, with no other change in the library to
    // prompt it.
    p.session().blocked = false;
    p.frame();
    EXPECT_EQ(p.visibility(button), eui::Visibility::Inherited);
    EXPECT_EQ(p.visibility(chip), eui::Visibility::Inherited);
}

// The next system run is handed the world's current tick and stamps its writes with it, so a
// change counts from one tick before.
engine::Tick since_now(const engine::World& world) { return world.change_tick() - 1; }

// Which of the panel's written components changed after `since`.
std::vector<std::string> changed_since(engine::World& world, engine::Tick since) {
    const engine::RunTicks run{since, 0};
    std::vector<std::string> changed;
    auto note = [&](const char* what, bool any) {
        if (any) changed.emplace_back(what);
    };
    using engine::Changed;
    note("Text", !engine::Query<Entity, Changed<eui::Text>>(world, run).is_empty());
    note("Node", !engine::Query<Entity, Changed<eui::Node>>(world, run).is_empty());
    note("Visibility", !engine::Query<Entity, Changed<eui::Visibility>>(world, run).is_empty());
    note("BackgroundColor", !engine::Query<Entity, Changed<eui::BackgroundColor>>(world, run).is_empty());
    note("UiImage", !engine::Query<Entity, Changed<eui::UiImage>>(world, run).is_empty());
    note("Tr", !engine::Query<Entity, Changed<locale::Tr>>(world, run).is_empty());
    return changed;
}

TEST(GamePanelWrites, nothing_is_written_while_nothing_changes) {
    const std::vector<Situation> situations{
        {"downloading, hovered", StatusKind::Downloading, true, false, std::nullopt},
        {"ready, signed out", StatusKind::Ready, false, false, std::nullopt},
        {"ready, maintenance", StatusKind::Ready, true, true, std::nullopt},
        {"launcher update", StatusKind::LauncherUpdate, true, false, std::nullopt},
    };
    for (const Situation& s : situations) {
        SCOPED_TRACE(s.name);
        Panel p;
        put(p, s);
        // Set after put(), which resets the progress. Statuses that show no bar carry it too and
        // must not react to it.
        p.entry().status.progress = 0.4f;
        p.point(eui::Interaction::Hovered);
        // The first frame fills texts, colours and visibility; the second takes in whatever those
        // writes set off. Only then is the tick read, so the following frames have no reason to
        // write.
        p.frame();
        p.frame();
        const engine::Tick before = since_now(p.world());
        p.frame();
        p.frame();
        // A system that assigned an equal value without comparing first would mark the component
        // as changed and appear in this list.
        EXPECT_EQ(changed_since(p.world(), before), std::vector<std::string>{});
    }
    // A new progress changes the status line and the bar, and nothing else.
    Panel p;
    p.entry().status = GameStatus::downloading(0.4f);
    p.frame();
    p.frame();
    const engine::Tick before = since_now(p.world());
    p.entry().status.progress = 0.6f;
    p.frame();
    // Text is the percentage in the status line and Node the width of the fill. Visibility is
    // missing because the track was already shown, and the label stays "Downloading…".
    EXPECT_EQ(changed_since(p.world(), before), (std::vector<std::string>{"Text", "Node"}));
    EXPECT_EQ(p.status(), "Downloading… 60%");
    const engine::RunTicks run{before, 0};
    // The list above says only that some component of a kind changed. The counts narrow it to one
    // entity each.
    const std::size_t texts = engine::Query<Entity, engine::Changed<eui::Text>>(p.world(), run).count();
    const std::size_t nodes = engine::Query<Entity, engine::Changed<eui::Node>>(p.world(), run).count();
    EXPECT_EQ(texts, 1u) << "not the action";
    EXPECT_EQ(nodes, 1u) << "only the fill";
}

TEST(GamePanelPlugin, the_login_screen_builds_the_panel_and_the_plugin_runs_it) {
    engine::App app;
    testing::build_headless_launcher(app, true, {});
    // One frame is enough both to build the login screen and to let the plug-in's systems fill in
    // the panel's texts.
    app.update();
    auto& world = app.world();
    auto container = engine::Query<Entity, engine::With<BackgroundImageContainer>>(world).single();
    ASSERT_TRUE(container);
    ASSERT_TRUE(world.get<engine::Children>(*container));
    // A copy of the child list, so the checks below do not hold on to a component inside the
    // world.
    std::vector<Entity> kids(world.get<engine::Children>(*container)->begin(),
                             world.get<engine::Children>(*container)->end());
    ASSERT_EQ(kids.size(), 2u) << "the tab column, then the panel";
    EXPECT_TRUE(world.has<GamePanel>(kids[1]));
    auto tab = engine::Query<Entity, engine::With<screen::BackgroundTabButton>>(world).single();
    ASSERT_TRUE(tab);
    // Ties the tab to the first child, so the two entries counted above are known to be the tab's
    // column and the panel, in that order.
    EXPECT_EQ(world.parent_of(*tab), kids[0]);
    EXPECT_TRUE(world.has<games::GameId>(*tab));

    // Looks the text up anew on each call, so it reads the current label after every update. A
    // missing label gives "(none)", which fails the comparison with a readable message.
    auto action = [&] {
        auto text = engine::Query<const eui::Text, engine::With<GameActionText>>(world).single();
        return text ? text->paragraph.spans[0].text : std::string("(none)");
    };
    EXPECT_EQ(action(), "Checking…");
    // Changed straight in the library, with no event sent: the plug-in's systems have to notice it
    // in the next frame.
    world.resource_mut<games::GameLibrary>()->game_entry_mut(games::GameId::ulmora()).status =
        GameStatus{StatusKind::Running, 0, {}};
    app.update();
    EXPECT_EQ(action(), "Running");
}

}  // namespace
}  // namespace tovik::ui::login
