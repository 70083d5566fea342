// Every button's text inside its button, in every language: the sign-in forms, the signed-in
// screen with the game panel in each of its states, the penalty overlay and the close prompt, laid
// out with the real fonts in a 1280 x 720 window on SDL's offscreen driver. A translation too long
// for its button wraps, spills past the button's edge or pushes the button out of the window, and
// fails here with the language, the screen and the text. Pictures of the sign-in form, the penalty
// overlay and the game panel in each language go to locale-shots/ in the build tree.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/locale/language.hpp"
#include "core/locale/translate.hpp"
#include "games/jobs.hpp"
#include "games/library.hpp"
#include "games/timings.hpp"
#include "networking/records.hpp"
#include "tests/ui/login/login_window.hpp"
#include "ui/login/block_overlays.hpp"
#include "ui/login/close_prompt.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {
namespace {

using namespace engine;
using namespace engine::ui;
using games::GameStatus;
using StatusKind = games::GameStatus::Kind;
using UpdateKind = games::LauncherUpdateState::Kind;

constexpr float kSlack = 0.5f;  // rounding of the layout's physical pixels

std::string text_of(const Text& text) {
    std::string out;
    for (const TextSpan& span : text.paragraph.spans) out += span.text;
    return out;
}

struct FitWindow : testing::LoginWindow {
    explicit FitWindow(locale::Language language)
        : LoginWindow(language, [](App& app) {
              // No manifest answer or folder check undoes the states the cases set up.
              games::GameWorkers workers;
              workers.manifest_fetch = [](games::ManifestFetchJob) {};
              app.insert_resource(std::move(workers));
              games::GameTimings timings;
              timings.removed_check = std::chrono::hours(24);
              app.insert_resource(timings);
          }) {}

    games::GameLibrary& library() { return *world().resource_mut<games::GameLibrary>(); }
    games::GameEntry& entry() { return library().game_entry_mut(games::GameId::ulmora()); }

    void sign_in() {
        SessionData& s = *world().resource_mut<SessionData>();
        s.nickname = "Kestrel";
        s.refresh_token = base::SecretString("rt");
        s.player_id = 42;
        s.public_id = 42;
        enter(LoginState::LoggedIn);
    }

    template <class Spawn>
    void spawn_overlay(Spawn&& spawn) {
        CommandQueue queue;
        Commands commands(&world(), &queue);
        spawn(commands, *world().resource<UiTheme>());
        queue.apply(world());
        settle();
    }

    void collect_texts(Entity e, std::vector<Entity>& out) {
        if (world().get<Text>(e) != nullptr) out.push_back(e);
        if (const Children* children = world().get<Children>(e))
            for (Entity child : *children) collect_texts(child, out);
    }

    // Checks every shown button and returns how many labels it looked at. A label fits when it
    // keeps to one line, its glyphs stay inside its text box, the text box within the button's
    // width, and the button within the window's. (An icon glyph's line box may stand a little
    // above and below its button: that is the font's line height, the same in every language.)
    int check_buttons(const std::string& where) {
        int checked = 0;
        for (auto [button, box] : Query<Entity, const ComputedNode, With<Button>>(world())) {
            if (!box.visible) continue;
            const Vec2 size = box.logical_size();
            if (size.x <= 0.0f || size.y <= 0.0f) continue;
            std::vector<Entity> texts;
            collect_texts(button, texts);
            for (Entity t : texts) {
                const ComputedNode* text_box = world().get<ComputedNode>(t);
                const ComputedText* laid_out = world().get<ComputedText>(t);
                const std::string label = text_of(*world().get<Text>(t));
                if (text_box == nullptr || laid_out == nullptr || !text_box->visible || label.empty()) continue;
                ++checked;
                SCOPED_TRACE(where + ": \"" + label + "\"");
                const Vec2 ts = text_box->logical_size();
                EXPECT_EQ(laid_out->layout.lines.size(), 1u) << "the label wraps";
                for (const TextLine& line : laid_out->layout.lines)
                    EXPECT_LE(line.left + line.width, ts.x + kSlack) << "glyphs past the text box";
                EXPECT_GE(text_box->position.x, box.position.x - kSlack) << "left of the button";
                EXPECT_LE(text_box->position.x + ts.x, box.position.x + size.x + kSlack) << "right of the button";
            }
            if (!texts.empty()) {
                SCOPED_TRACE(where);
                EXPECT_GE(box.position.x, -kSlack);
                EXPECT_LE(box.position.x + size.x, 1280 + kSlack) << "button past the window's right edge";
            }
        }
        return checked;
    }
};

struct GameCase {
    const char* name;
    std::function<void(FitWindow&)> set;
};

void installed(FitWindow& w, StatusKind kind) {
    w.entry().installed = games::InstalledInfo{"0.3.0", "ulmora-client.exe", 0, "x64"};
    w.entry().status = GameStatus{kind, 0, {}};
    w.library().bundle_version = "2024.11";
    w.library().checking = false;
}

// One state per text the action button can show.
std::vector<GameCase> game_cases() {
    return {
        {"checking", [](FitWindow&) {}},
        {"retry-manifest",
         [](FitWindow& w) {
             w.library().checking = false;
             w.library().manifest_error = "unreachable";
             w.entry().status = GameStatus{StatusKind::Unavailable, 0, {}};
         }},
        {"coming-soon",
         [](FitWindow& w) {
             w.entry().status = GameStatus{StatusKind::Unavailable, 0, {}};
         }},
        {"download",
         [](FitWindow& w) {
             games::ManifestRelease r;
             r.version = "0.3.1";
             r.size = 2'684'354'560;
             w.entry().release = r;
             w.entry().status = GameStatus{StatusKind::NotInstalled, 0, {}};
         }},
        {"downloading", [](FitWindow& w) { w.entry().status = GameStatus::downloading(0.42f); }},
        {"updating",
         [](FitWindow& w) {
             w.entry().status = GameStatus::downloading(0.42f);
             w.entry().is_update = true;
         }},
        {"install",
         [](FitWindow& w) {
             w.entry().status = GameStatus{StatusKind::ReadyToInstall, 0, {}};
         }},
        {"installing",
         [](FitWindow& w) {
             w.entry().status = GameStatus{StatusKind::Installing, 0, {}};
         }},
        {"play", [](FitWindow& w) { installed(w, StatusKind::Ready); }},
        {"maintenance",
         [](FitWindow& w) {
             installed(w, StatusKind::Ready);
             w.entry().maintenance = true;
         }},
        {"update",
         [](FitWindow& w) {
             installed(w, StatusKind::UpdateAvailable);
             games::ManifestRelease r;
             r.version = "0.3.1";
             w.entry().release = r;
         }},
        {"running", [](FitWindow& w) { installed(w, StatusKind::Running); }},
        {"retry-failed", [](FitWindow& w) { w.entry().status = GameStatus::failed("interrupted"); }},
        {"update-launcher",
         [](FitWindow& w) {
             games::ManifestRelease r;
             r.version = "0.1.7";
             w.library().launcher_release = r;
             w.entry().status = GameStatus{StatusKind::LauncherUpdate, 0, {}};
         }},
    };
}

std::string code_of(locale::Language language) { return std::string(locale::language_code(language)); }

class LabelFit : public ::testing::TestWithParam<locale::Language> {};

TEST_P(LabelFit, the_sign_in_forms_buttons_hold_their_texts) {
    const auto language = GetParam();
    FitWindow w(language);
    int checked = 0;
    for (bool sign_up : {false, true}) {
        w.world().resource_mut<LoginFormData>()->register_mode = sign_up;
        w.enter(LoginState::EmailInput);
        checked += w.check_buttons(std::string(sign_up ? "sign-up" : "sign-in") + " e-mail form");
        if (!sign_up) w.shot("sign-in-" + code_of(language), "locale-shots");
    }
    w.world().resource_mut<LoginFormData>()->register_mode = false;
    for (auto [state, name] : {std::pair{LoginState::AwaitingCode, "code form"},
                               std::pair{LoginState::CreatePassword, "create-password form"},
                               std::pair{LoginState::ResetPassword, "reset-password form"}}) {
        w.enter(state);
        checked += w.check_buttons(name);
    }
    EXPECT_GE(checked, 8) << "the forms' buttons were not found";
}

TEST_P(LabelFit, the_game_panel_holds_every_action_text) {
    const auto language = GetParam();
    for (const GameCase& c : game_cases()) {
        FitWindow w(language);
        w.sign_in();
        c.set(w);
        w.settle();
        const int checked = w.check_buttons(std::string("game panel, ") + c.name);
        EXPECT_GE(checked, 2) << c.name << ": the action button and the account panel";
        if (std::string(c.name) == "update") w.shot("game-panel-" + code_of(language), "locale-shots");
    }
}

TEST_P(LabelFit, the_penalty_overlay_and_the_close_prompt_hold_their_button_texts) {
    const auto language = GetParam();
    FitWindow w(language);
    // As the server sends them, with the longest category names; one overlay per acknowledgement.
    const std::vector<networking::PenaltyDisplay> penalties = {
        {"H", std::string("Aimbot in ranked matches"), std::string("Replay #5531"), "2024-05-03 14:07",
         locale::translate("penalty-permanent")},
        {"Fa", std::nullopt, std::nullopt, "2024-02-11 09:30", "2024-02-18 09:30"},
        {"P", std::string("Slurs in the lobby chat"), std::nullopt, "2023-12-31 23:59", "2024-01-31 23:59"},
    };
    for (const char* selector : {"B", "N", "Bp"}) {
        w.spawn_overlay([&](Commands& commands, const UiTheme& theme) {
            spawn_penalty_modal(commands, theme, penalties, std::string(selector));
        });
    }
    EXPECT_GE(w.check_buttons("penalty overlays"), 3);
    w.shot("penalty-" + code_of(language), "locale-shots");

    // On a screen of its own, so that its count is its own buttons' and the screen's.
    FitWindow prompt(language);
    const int under = prompt.check_buttons("screen under the close prompt");
    prompt.spawn_overlay(
        [](Commands& commands, const UiTheme& theme) { close_prompt::spawn_close_prompt(commands, theme); });
    EXPECT_GE(prompt.check_buttons("close prompt"), under + 2) << "its two buttons";
}

INSTANTIATE_TEST_SUITE_P(Languages, LabelFit, ::testing::ValuesIn(locale::all_languages), [](const auto& info) {
    std::string code = code_of(info.param);
    for (char& c : code)
        if (c == '-') c = '_';
    return code;
});

}  // namespace
}  // namespace tovik::ui::login
