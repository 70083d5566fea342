// Leaving the shown account and the sidebar after a lost session, on the headless answer app.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/ui/login/answer_fixture.hpp"
#include "ui/login/account_switch.hpp"

namespace tovik::ui::login::testing {
namespace {

using engine::ui::Interaction;

// A sidebar whose wrapper shows `content`, under the screen's root.
template <class Content>
Entity show_in_sidebar(AnswerApp& w) {
    // The wrapper is returned so that a case can check that a new form is put under this same
    // entity.
    const Entity wrapper = w.world().spawn(engine::ui::Node{}, screen::SidebarContentWrapper{});
    const Entity content = w.world().spawn(engine::ui::Node{}, Content{});
    w.world().add_child(wrapper, content);
    return wrapper;
}

// Fills the session in memory and writes the same token to the credential store, so a case can
// check each of the two copies. The player id and the public id differ, which would show a mix-up
// between them.
void hold_session(AnswerApp& w) {
    SessionData& s = w.session();
    s.refresh_token = base::SecretString("rt-held");
    s.nickname = "Ana";
    s.player_id = 9;
    s.public_id = 900u;
    s.status = "Ad";
    s.persistent = true;
    save_session(w.backends(), base::SecretString("rt-held"), 9, "Ana");
}

// Sets up what a switch has to undo: a refresh under way, a token held in memory and in the store,
// a session saved for a game, and a waiting launch. A hover must leave the token alone; a press
// must clear all of it within one frame.
TEST(SwitchAccount, during_a_quick_access_forgets_the_session_here_and_brings_the_sign_in_form) {
    AnswerApp w;
    hold_session(w);
    w.session().refreshing = true;
    SessionData saved;
    saved.refresh_token = base::SecretString("rt-saved");
    // A second token, held per game. Clearing the current session alone would leave it behind, and
    // any_refresh_token would still report it.
    w.world().resource_mut<GameSessions>()->sessions[games::GameId::ulmora()] = std::move(saved);
    w.world().insert_resource(games::PendingLaunch{});
    w.form().email = "ana@gmail.com";
    w.form().loading = true;
    show_in_sidebar<QuickAccessButton>(w);
    const Entity link = w.world().spawn(engine::ui::Node{}, SwitchAccountLink{}, LoginAction::SwitchAccount,
                                        Interaction::None);
    // One frame with the link untouched, after which the channel is emptied, so the requests read
    // further down come from the hover and the press alone.
    w.app.update();
    (void)w.sent();

    *w.world().get_mut<Interaction>(link) = Interaction::Hovered;
    w.app.update();
    EXPECT_EQ(w.stored_token(), "rt-held") << "hovering switches nothing";
    EXPECT_TRUE(w.session().has_refresh_token());

    *w.world().get_mut<Interaction>(link) = Interaction::Pressed;
    w.app.update();
    EXPECT_EQ(w.stored_token(), std::nullopt);
    const SessionData& s = w.session();
    // One expression for the whole session: a single field still set makes it true.
    EXPECT_FALSE(s.refresh_token || s.nickname || s.player_id || s.public_id || s.status || s.refreshing ||
                 s.persistent || s.blocked);
    EXPECT_TRUE(w.world().resource<GameSessions>()->sessions.empty());
    // What the close button reads: no session is held any more.
    EXPECT_FALSE(w.world().resource<GameSessions>()->any_refresh_token());
    EXPECT_FALSE(w.launch_pending());
    const auto requests = w.sent();
    // Asserted before the first element is read. The one request is a Cancel.
    ASSERT_EQ(requests.size(), 1u) << "the server is not told";
    EXPECT_TRUE(std::holds_alternative<networking::request::Cancel>(requests[0]));
    // The state itself has not moved yet: this is the request that the following update carries
    // out.
    EXPECT_EQ(w.next(), LoginState::EmailInput);
    EXPECT_EQ(w.form().email, "ana@gmail.com") << "the form is not the switch's";
    EXPECT_TRUE(w.form().loading);

    // The lost token also replaces the quick access, by the next frame at the latest.
    w.app.update();
    EXPECT_EQ(w.count<QuickAccessButton>(), 0u);
    EXPECT_EQ(w.count<screen::FormContainer>(), 1u);
}

enum class Shown { quick_access, account_panel, nothing };

// The first five members after the name are the starting point; rebuilt is the expected result.
// The three flags token, blocked and session_changes work together: without session_changes the
// other two are not applied.
struct SidebarCase {
    const char* name;
    Shown shown;
    bool token;
    bool blocked;
    bool form_already_shown;
    bool session_changes;
    bool rebuilt;
};
void PrintTo(const SidebarCase& c, std::ostream* os) { *os << c.name; }

class SidebarOnTokenLoss : public ::testing::TestWithParam<SidebarCase> {};

TEST_P(SidebarOnTokenLoss, shows_the_sign_in_form_only_where_the_session_was_lost) {
    const SidebarCase& c = GetParam();
    AnswerApp w;
    w.app.update();  // the resource's first sighting is behind us
    Entity wrapper = Entity::null();
    if (c.shown == Shown::quick_access) wrapper = show_in_sidebar<QuickAccessButton>(w);
    if (c.shown == Shown::account_panel) wrapper = show_in_sidebar<AccountPanel>(w);
    if (c.shown == Shown::nothing) wrapper = show_in_sidebar<engine::ui::Text>(w);
    // This form stands outside the wrapper, so the row shows that a form anywhere counts as
    // already shown.
    if (c.form_already_shown) w.world().spawn(engine::ui::Node{}, screen::FormContainer{});
    // Without a token or a block, the values written here equal the defaults. The rows
    // account_panel_without_a_token and session_unchanged therefore differ just in this mutable
    // access to the session, and the access alone has to count as a change.
    if (c.session_changes) {
        SessionData& s = w.session();
        if (c.token) s.refresh_token = base::SecretString("rt-kept");
        s.blocked = c.blocked;
    }
    // Two frames, so that the counts below also show that a later frame builds no further form.
    w.app.update();
    w.app.update();

    const std::size_t forms = c.form_already_shown ? 1u : 0u;
    if (c.rebuilt) {
        EXPECT_EQ(w.count<screen::FormContainer>(), forms + 1);
        EXPECT_EQ(w.count<QuickAccessButton>() + w.count<AccountPanel>(), 0u);
        // The rows that expect a rebuild start without a form, so single has exactly one to find.
        const auto form = engine::Query<Entity, engine::With<screen::FormContainer>>(w.world()).single();
        ASSERT_TRUE(form);
        EXPECT_EQ(w.world().parent_of(*form), wrapper)
            << "the form goes into the sidebar";
    } else {
        EXPECT_EQ(w.count<screen::FormContainer>(), forms);
        EXPECT_EQ(w.count<QuickAccessButton>(), c.shown == Shown::quick_access ? 1u : 0u);
        EXPECT_EQ(w.count<AccountPanel>(), c.shown == Shown::account_panel ? 1u : 0u);
    }
}

// The first two rows are the cases that rebuild. Each of the other five changes one condition of
// one of them, a block, a held token, a form already there, other content or an unchanged session,
// and that one change must be enough to keep the sidebar as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidebarOnTokenLoss,
    ::testing::Values(SidebarCase{"quick_access_without_a_token", Shown::quick_access, false, false, false, true, true},
                      SidebarCase{"account_panel_without_a_token", Shown::account_panel, false, false, false, true, true},
                      SidebarCase{"blocked_account_keeps_its_panel", Shown::account_panel, false, true, false, true,
                                  false},
                      SidebarCase{"token_still_held", Shown::account_panel, true, false, false, true, false},
                      SidebarCase{"sign_in_form_already_shown", Shown::quick_access, false, false, true, true, false},
                      SidebarCase{"neither_quick_access_nor_panel", Shown::nothing, false, false, false, true, false},
                      SidebarCase{"session_unchanged", Shown::account_panel, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A press on the background tab must leave the active game, the session, the login state and the
// request channel as they were, with the form idle and with it loading.
TEST(GameTab, a_press_changes_nothing_also_while_a_request_is_under_way) {
    AnswerApp w;
    w.world().insert_resource(screen::ActiveGameTab{games::GameId::ulmora()});
    hold_session(w);
    const Entity tab = w.world().spawn(engine::ui::Node{}, screen::BackgroundTabButton{}, Interaction::None);
    w.app.update();
    for (bool loading : {false, true}) {
        w.form().loading = loading;
        *w.world().get_mut<Interaction>(tab) = Interaction::Pressed;
        w.app.update();
        *w.world().get_mut<Interaction>(tab) = Interaction::None;
        // The frame with None in between lets the second pass present a new press, not one that is
        // merely still held.
        w.app.update();
        ASSERT_NE(w.world().resource<screen::ActiveGameTab>(), nullptr);
        EXPECT_EQ(w.world().resource<screen::ActiveGameTab>()->game, games::GameId::ulmora());
        EXPECT_EQ(w.session().refresh_token->view(), "rt-held");
        EXPECT_EQ(w.next(), std::nullopt);
        EXPECT_TRUE(w.sent().empty());
    }
}

}  // namespace
}  // namespace tovik::ui::login::testing
