// The close rule, the dialog's three actions, its hover colours and its texts across a language
// change, on a headless app.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "tests/support/sleeper.hpp"
#include "tests/ui/login/shell_fixture.hpp"

namespace tovik::ui::login {
namespace {

using namespace testing;
using engine::ui::Color;

// These cases drive the login shell without a window: a Shell holds the app, a case changes its
// resources, presses a button, and reads back the dialog count, the exit request and the
// end-session events. A table covers the rule that decides between exiting at once and asking
// first. The remaining cases start from a dialog already opened by a held token and check its
// actions, colours, order and texts. Cases that start a sleeper as the game client also create a
// reaper after the shell, so the process is ended while the library still exists.
base::SecretString token(std::string_view t) { return base::SecretString(t); }

using tovik::testing::start_sleeper;

// Ends the sleeper a case left in the library, whatever the case asserted.
struct ClientReaper {
    // Not owned. The shell that holds the library must outlive the reaper, so declare the reaper
    // after it or inside a test whose fixture owns it.
    games::GameLibrary* library;
    // The entry is looked up here and not at construction, so a client started after the reaper
    // was made is still found. As a destructor it also runs when a failed ASSERT returns early.
    ~ClientReaper() {
        auto& entry = library->game_entry_mut(games::GameId::ulmora());
        if (entry.client_process) {
            (void)entry.client_process->terminate();  // one the case already collected needs no signal
            // Waiting after the signal keeps the case from moving on while its sleeper is still
            // shutting down.
            entry.client_process->wait();
        }
    }
};

// One row of the close rule: what is held when the close button is pressed, and whether that must
// open the dialog.
struct RuleCase {
    // Becomes part of the test's name, so it must be unique in the table and use letters, digits
    // and underscores.
    const char* name;
    // Runs on a fresh shell, before the press.
    std::function<void(Shell&)> arrange;
    // True expects one dialog and no exit; false expects an exit with code 0 and no dialog.
    bool prompt;
};

// GoogleTest finds this through the argument's namespace and prints the name in failures instead
// of the raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class CloseRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CloseRule, a_press_exits_at_once_or_opens_one_dialog) {
    Shell shell;
    // Made before arrange runs, so it covers a client that arrange launches, and after shell, so
    // it is destroyed first.
    ClientReaper reaper{shell.world().resource_mut<games::GameLibrary>()};
    GetParam().arrange(shell);
    shell.press(shell.close_button);
    if (GetParam().prompt) {
        EXPECT_FALSE(shell.exited());
        EXPECT_EQ(shell.prompts(), 1u);
    } else {
        // An ASSERT, because the next line dereferences the exit request.
        ASSERT_TRUE(shell.exited());
        EXPECT_EQ(shell.app.exit_requested()->code(), 0);
        EXPECT_EQ(shell.prompts(), 0u);
    }
    // Checked on both branches: pressing the close button must not end a session by itself.
    EXPECT_EQ(shell.end_session_events(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseRule,
    ::testing::Values(
        RuleCase{"nothing_held", [](Shell&) {}, false},
        // A session without a token (a remembered nickname only) loses nothing.
        RuleCase{"nickname_without_token", [](Shell& s) { s.world().resource_mut<SessionData>()->nickname = "Ana"; },
                 false},
        RuleCase{"session_token",
                 [](Shell& s) { s.world().resource_mut<SessionData>()->refresh_token = token("rt-1"); }, true},
        RuleCase{"stored_game_session_token",
                 [](Shell& s) {
                     // The token goes into the stored sessions and not into the SessionData
                     // resource, so this row proves that the rule looks at both places.
                     SessionData saved;
                     saved.refresh_token = token("rt-2");
                     s.world().resource_mut<GameSessions>()->sessions.emplace(games::GameId::ulmora(),
                                                                              std::move(saved));
                 },
                 true},
        RuleCase{"stored_game_session_without_token",
                 [](Shell& s) {
                     // The map has an entry but no token in it, so a rule that merely tested for a
                     // non-empty map would fail here.
                     s.world().resource_mut<GameSessions>()->sessions.emplace(games::GameId::ulmora(), SessionData{});
                 },
                 false},
        RuleCase{
            "launched_client_running",
            [](Shell& s) {
                // No token is set in this row, so the running process alone has to cause the
                // prompt.
                s.world().resource_mut<games::GameLibrary>()->game_entry_mut(games::GameId::ulmora()).client_process =
                    start_sleeper();
            },
            true}),
    [](const auto& info) { return std::string(info.param.name); });

class OpenPrompt : public ::testing::Test {
protected:
    // The held token is what makes the press open the dialog. If the ASSERT fails, GoogleTest
    // skips the test body, so the cases can rely on an open dialog.
    void SetUp() override {
        shell.world().resource_mut<SessionData>()->refresh_token = token("rt-held");
        shell.press(shell.close_button);
        ASSERT_EQ(shell.prompts(), 1u);
    }
    Shell shell;
};

// The token is still held, so a rule that ignored the open dialog would leave three of them after
// these two presses.
TEST_F(OpenPrompt, a_second_press_while_open_does_nothing) {
    shell.press(shell.close_button);
    shell.press(shell.close_button);
    EXPECT_EQ(shell.prompts(), 1u);
    EXPECT_FALSE(shell.exited());
}

TEST_F(OpenPrompt, dismiss_removes_the_whole_dialog_and_the_rule_runs_again_on_the_next_press) {
    // Both counts must be taken while the dialog exists. Afterwards the world must be smaller by
    // exactly the size of the tree, which catches children left behind when the root goes.
    const std::size_t before = shell.world().entity_count();
    const std::size_t dialog = shell.dialog_tree().size();
    shell.press(shell.button(ClosePromptAction::Dismiss));
    EXPECT_EQ(shell.prompts(), 0u);
    EXPECT_EQ(shell.world().entity_count(), before - dialog);
    EXPECT_FALSE(shell.exited());
    EXPECT_EQ(shell.end_session_events(), 0u);
    EXPECT_TRUE(shell.world().resource<SessionData>()->has_refresh_token());

    shell.press(shell.close_button);
    EXPECT_EQ(shell.prompts(), 1u);
    // Once nothing is held any more the same button exits.
    shell.press(shell.button(ClosePromptAction::Dismiss));
    // Dropping the token changes the rule's answer: the same button that opened a dialog above now
    // exits.
    session::reset_session_data(*shell.world().resource_mut<SessionData>());
    shell.press(shell.close_button);
    EXPECT_TRUE(shell.exited());
}

TEST_F(OpenPrompt, close_exits_with_success_and_leaves_the_session_and_the_client_alone) {
    auto& entry = shell.world().resource_mut<games::GameLibrary>()->game_entry_mut(games::GameId::ulmora());
    entry.client_process = start_sleeper();
    ClientReaper reaper{shell.world().resource_mut<games::GameLibrary>()};

    shell.press(shell.button(ClosePromptAction::Close));
    ASSERT_TRUE(shell.exited());
    EXPECT_EQ(shell.app.exit_requested()->code(), 0);
    EXPECT_EQ(shell.prompts(), 0u);
    EXPECT_EQ(shell.end_session_events(), 0u);
    EXPECT_EQ(shell.world().resource<SessionData>()->refresh_token->view(), "rt-held");
    // Fetched again after the frames have run, so the check reads the library's present state and
    // not a reference taken before the press.
    auto& after = shell.world().resource_mut<games::GameLibrary>()->game_entry_mut(games::GameId::ulmora());
    ASSERT_TRUE(after.client_process.has_value());
    // An empty result means the process has not ended, so closing left the client running.
    EXPECT_FALSE(after.client_process->try_wait().has_value());
}

TEST_F(OpenPrompt, end_session_removes_the_dialog_and_sends_exactly_one_end_session_event) {
    const Entity end = shell.button(ClosePromptAction::EndSession);
    shell.set(end, Interaction::Pressed);
    // The button disappears with its dialog, so it must not be touched after this point.
    ASSERT_FALSE(shell.world().is_alive(end));
    // Two more frames with the button gone: the count must stay at 1, not grow with each update.
    shell.app.update();
    shell.app.update();
    EXPECT_EQ(shell.end_session_events(), 1u);
    EXPECT_EQ(shell.prompts(), 0u);
    EXPECT_FALSE(shell.exited());
}

// Both buttons are marked pressed before a single update, so the handler meets them in the same
// frame. Which one wins is left open: one event and no exit gives 1 + 0, an exit and no event
// gives 0 + 1, and handling both would give 2.
TEST_F(OpenPrompt, only_one_press_is_handled_in_a_frame) {
    *shell.world().get_mut<Interaction>(shell.button(ClosePromptAction::EndSession)) = Interaction::Pressed;
    *shell.world().get_mut<Interaction>(shell.button(ClosePromptAction::Close)) = Interaction::Pressed;
    shell.app.update();
    EXPECT_EQ(shell.prompts(), 0u);
    // Exactly one of the two actions happened.
    EXPECT_EQ(shell.end_session_events() + (shell.exited() ? 1u : 0u), 1u);
}

TEST_F(OpenPrompt, hover_colours_follow_the_interaction_and_none_restores_the_built_colour) {
    // Expected colours come from a default theme, so they match only while the shell's theme has
    // the same error colour.
    const UiTheme theme;
    struct Row {
        ClosePromptAction action;
        Color none;
        Color lit;
    };
    // The first colour is expected both as built and after the pointer leaves. For Close that is
    // 224, 170, 46, brightened to 240, 192, 74 on hover; the other two start transparent and gain
    // a faint tint.
    const Row rows[] = {
        {ClosePromptAction::Dismiss, kTransparent, Color{1, 1, 1, 0.08f}},
        {ClosePromptAction::Close, hex_color(0xE0AA2E), hex_color(0xF0C04A)},
        {ClosePromptAction::EndSession, kTransparent, with_alpha(theme.error, 0.15f)},
    };
    for (const Row& row : rows) {
        const Entity b = shell.button(row.action);
        auto colour = [&] { return shell.world().get<engine::ui::BackgroundColor>(b)->color; };
        EXPECT_EQ(colour(), row.none) << "as built";
        shell.set(b, Interaction::Hovered);
        EXPECT_EQ(colour(), row.lit) << "hovered";
        shell.set(b, Interaction::None);
        EXPECT_EQ(colour(), row.none) << "left";
        // Change detection reacts to mutable access even when nothing is written, so the hover
        // system may run again for None and must give the same colour.
        shell.world().get_mut<Interaction>(b);  // marked changed with the same state
        shell.app.update();
        EXPECT_EQ(colour(), row.none);
    }
    // Borders and texts stay as built.
    const Entity end = shell.button(ClosePromptAction::EndSession);
    shell.set(end, Interaction::Hovered);
    EXPECT_EQ(shell.world().get<engine::ui::BorderColor>(end)->color, theme.error);
}

TEST_F(OpenPrompt, the_dialog_stacks_above_the_screen_and_orders_its_buttons_dismiss_end_session_close) {
    std::vector<ClosePromptAction> order;
    // Only the buttons carry an action, so filtering the tree by it leaves them in tree order.
    for (Entity e : shell.dialog_tree())
        if (const auto* a = shell.world().get<ClosePromptAction>(e)) order.push_back(*a);
    EXPECT_EQ(order, (std::vector<ClosePromptAction>{ClosePromptAction::Dismiss, ClosePromptAction::EndSession,
                                                     ClosePromptAction::Close}));
    const Entity root = shell.dialog_tree().front();
    const auto& style = shell.world().get<engine::ui::Node>(root)->style;
    // A global index is compared across the whole UI and not just among siblings, which is what
    // lets the dialog cover a screen spawned elsewhere.
    EXPECT_EQ(style.z_index.kind, engine::ui::ZIndex::Kind::Global);
    EXPECT_GE(style.z_index.value, 100);
    // The dimmed area takes no pointer of its own.
    EXPECT_FALSE(shell.world().has<Interaction>(root));
}

// The texts of the dialog, by key, as the translation systems left them.
std::string shown(Shell& shell, std::string_view key) {
    for (Entity e : shell.dialog_tree()) {
        const auto* tr = shell.world().get<locale::Tr>(e);
        if (tr && tr->key == key) return shell.world().get<engine::ui::Text>(e)->paragraph.spans.at(0).text;
    }
    // A readable marker instead of an empty string, so a failed comparison names the missing key.
    return "<no text with key " + std::string(key) + ">";
}
// The help sentence has no key of its own here: it is the second span of the text whose label
// carries the key, so it is looked up through the label.
std::string help_span(Shell& shell, std::string_view label_key) {
    for (Entity e : shell.dialog_tree()) {
        const auto* tr = shell.world().get<locale::Tr>(e);
        if (tr && tr->key == label_key) return shell.world().get<engine::ui::Text>(e)->paragraph.spans.at(1).text;
    }
    return {};
}

TEST_F(OpenPrompt, after_a_language_change_labels_follow_while_help_texts_keep_the_build_language) {
    using locale::Language;
    const auto table = locale::build_bundle_table(locale::compiled_catalogues());
    // Translates straight from the catalogues, so expected texts do not depend on the app's
    // current language.
    auto in = [&](Language l, std::string_view key) { return locale::translate_with(table, l, key, nullptr); };
    const std::string_view followed[] = {close_prompt::kTitleKey, close_prompt::kCloseLabelKey,
                                         close_prompt::kEndSessionLabelKey, close_prompt::kEndSessionKey,
                                         close_prompt::kCloseKey};
    for (auto key : followed) EXPECT_EQ(shown(shell, key), in(Language::En, key)) << key;
    // A literal text guards against both sides of the comparisons above being wrong in the same
    // way.
    EXPECT_EQ(shown(shell, close_prompt::kTitleKey), "Close Tovik Launcher");
    EXPECT_EQ(help_span(shell, close_prompt::kCloseLabelKey),
              " closes only the launcher. The open game keeps running.");

    shell.world().resource_mut<locale::CurrentLanguage>()->language = Language::Fr;
    shell.app.update();
    for (auto key : followed) {
        EXPECT_EQ(shown(shell, key), in(Language::Fr, key)) << key;
        // Without this, a key whose French text equals the English one would pass even if the
        // label had not been updated.
        EXPECT_NE(shown(shell, key), in(Language::En, key)) << key;
    }
    // The leading space separates the help from its label, as both are spans of one paragraph.
    EXPECT_EQ(help_span(shell, close_prompt::kCloseLabelKey), " " + in(Language::En, close_prompt::kCloseHelpKey));
    EXPECT_EQ(help_span(shell, close_prompt::kEndSessionLabelKey),
              " " + in(Language::En, close_prompt::kEndSessionHelpKey));
    // This call takes no app, so the language it sets is shared beyond this case; later cases
    // expect to start in English.
    locale::set_active_language(Language::En);
}

}  // namespace
}  // namespace tovik::ui::login
