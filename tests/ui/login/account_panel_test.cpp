// The account panel built on entry of the signed-in state, on a headless app with the real states.
#include "ui/login/account_panel.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "core/locale/plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "states/states.hpp"
#include "ui/components.hpp"

namespace tovik::ui::login {
namespace {

namespace eui = engine::ui;
using engine::Entity;

// An app with the entities the switch works on: a wrapper holding an old form, and a back button
// that is not in the wrapper. Each object owns its own app, so nothing carries over from one case
// to the next.
struct PanelApp {
    engine::App app;
    Entity wrapper, old_form, back;

    // The session is inserted before sign-in because the panel is built from it when LoggedIn is
    // entered. Setting NextState is just a request; the update at the end carries it out, so
    // sign_in later starts from an app that is already in Launcher.
    explicit PanelApp(SessionData session) {
        app.add_plugin(engine::StateSupportPlugin()).add_plugin(StatesPlugin());
        app.add_plugin(locale::LocalePlugin{});
        app.init_resource<UiTheme>();
        app.init_resource<LoginFormData>();
        app.insert_resource(std::move(session));
        app.add_systems(engine::OnEnter(LoginState::LoggedIn), switch_to_account_panel);
        engine::World& w = app.world();
        wrapper = w.spawn(eui::Node{}, screen::SidebarContentWrapper{});
        old_form = w.spawn(eui::Node{}, screen::FormContainer{});
        w.add_child(wrapper, old_form);
        eui::Node back_node;
        back_node.style.visibility = eui::Visibility::Inherited;
        back = w.spawn(back_node, BackButton{});
        w.resource_mut<engine::NextState<AppState>>()->set(AppState::Launcher);
        app.update();
    }
    // The first update makes the state change and runs the entry system. Anything the switch is
    // meant to overwrite has to be set up before this call.
    void sign_in() {
        app.world().resource_mut<engine::NextState<LoginState>>()->set(LoginState::LoggedIn);
        app.update();
        app.update();  // the keyed texts are filled in post-update of the frame they appear in
    }
    engine::World& world() { return app.world(); }
    // Texts of the panel in tree order, keyed texts shown by their translation.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        // When single finds no panel to give, the list stays empty, so a comparison fails with a
        // readable difference.
        auto panel = engine::Query<Entity, engine::With<AccountPanel>>(world()).single();
        if (panel) walk(*panel, out);
        return out;
    }
    // An entity's own text comes before those of its children, which gives the expected lists
    // their order: the heading, the nickname, the id, the link. It reads just the first span, so
    // text in a later span would go unseen.
    void walk(Entity e, std::vector<std::string>& out) {
        if (const auto* t = world().get<eui::Text>(e)) out.push_back(t->paragraph.spans.at(0).text);
        if (const auto* kids = world().get<engine::Children>(e))
            for (Entity c : *kids) walk(c, out);
    }
};

// The player id is 9 unless given: the panel must show the public id, never the player id.
SessionData session(std::optional<std::string> nickname, std::optional<std::uint32_t> public_id,
                    std::optional<std::int32_t> player_id = 9) {
    // The remaining fields keep their defaults. No refresh token is set here, so the panel is
    // built from display data alone.
    SessionData s;
    s.nickname = std::move(nickname);
    s.public_id = public_id;
    s.player_id = player_id;
    return s;
}

// One session and what the panel must show for it. The texts are compared as a whole list, so an
// extra row fails a case just as a missing one does.
struct PanelCase {
    const char* name;
    SessionData session;
    std::vector<std::string> texts;
    std::optional<std::string> copied;  // the copy button's text, none when there is no button
};
// googletest finds this overload by argument lookup and prints the case's name in its messages.
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class AccountPanelContents : public ::testing::TestWithParam<PanelCase> {};

TEST_P(AccountPanelContents, shows_the_session_as_it_was_on_entry) {
    PanelApp a(GetParam().session);
    a.sign_in();
    EXPECT_EQ(a.texts(), GetParam().texts);
    auto buttons = engine::Query<const CopyIdButton>(a.world());
    // The button and its two icon pieces come with the id row. The copied text is the bare digits:
    // the row reads "ID 000042" and the button holds "000042".
    if (GetParam().copied) {
        // Asserted, because the next line dereferences the one button.
        ASSERT_EQ(buttons.count(), 1u);
        EXPECT_EQ(buttons.single()->text, *GetParam().copied);
        EXPECT_EQ((engine::Query<Entity, engine::With<CopyIdIconPiece>>(a.world()).count()), 2u);
    } else {
        EXPECT_EQ(buttons.count(), 0u);
    }
}

// Ids are padded with zeros to six digits and longer ones stay whole: 42 gives 000042, 1234567 is
// unchanged. 4294967295 is the largest unsigned 32-bit value and would turn negative if it passed
// through a signed 32-bit one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountPanelContents,
    ::testing::Values(
        PanelCase{"nickname_and_id", session("Ana", 42), {"Signed in as", "Ana", "ID 000042", "Sign out"}, "000042"},
        PanelCase{"id_zero", session("Ana", 0), {"Signed in as", "Ana", "ID 000000", "Sign out"}, "000000"},
        PanelCase{"seven_digits_in_full",
                  session("Ana", 1234567),
                  {"Signed in as", "Ana", "ID 1234567", "Sign out"},
                  "1234567"},
        PanelCase{"largest_public_id",
                  session("Ana", 4294967295u),
                  {"Signed in as", "Ana", "ID 4294967295", "Sign out"},
                  "4294967295"},
        PanelCase{"no_id_no_row", session("Ana", std::nullopt), {"Signed in as", "Ana", "Sign out"}, std::nullopt},
        // A player id alone is not shown: it is not the id the player gives to others.
        PanelCase{"player_id_without_public_id_no_row",
                  session("Ana", std::nullopt, 42),
                  {"Signed in as", "Ana", "Sign out"},
                  std::nullopt},
        PanelCase{"no_player_id_still_shows_the_public_id",
                  session("Ana", 42, std::nullopt),
                  {"Signed in as", "Ana", "ID 000042", "Sign out"},
                  "000042"},
        PanelCase{"no_nickname_keeps_an_empty_line",
                  session(std::nullopt, 7),
                  {"Signed in as", "", "ID 000007", "Sign out"},
                  "000007"}),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

// The sign does not count towards the padding: -1 gives a minus and six digits, seven characters
// in all. INT32_MIN has no positive counterpart in 32 bits, so negating it in that width would
// overflow.
TEST(AccountPanel, public_id_digits_for_the_extremes) {
    EXPECT_EQ(copy_id::public_id_text(INT32_MAX), "2147483647");
    EXPECT_EQ(copy_id::public_id_text(INT32_MIN), "-2147483648");
    EXPECT_EQ(copy_id::public_id_text(-1), "-000001");
}

// The form and the back button start with the opposite of what is expected, so the checks can pass
// only if the entry changed them. The e-mail is the counter-check: it must survive.
TEST(AccountPanel, replaces_the_sidebar_content_hides_back_and_clears_error_and_loading) {
    PanelApp a(session("Ana", 42));
    {
        auto form = a.world().resource_mut<LoginFormData>();
        form->validation_error = "Wrong code";
        form->loading = true;
        form->email = "ana@example.com";
    }
    a.world().get_mut<eui::Node>(a.back)->style.visibility = eui::Visibility::Visible;
    a.sign_in();
    // The old form has to be destroyed, not merely detached from the wrapper.
    EXPECT_FALSE(a.world().is_alive(a.old_form));
    const auto& kids = a.world().get<engine::Children>(a.wrapper)->list();
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_TRUE(a.world().has<AccountPanel>(kids[0]));
    EXPECT_EQ(a.world().get<eui::Node>(a.back)->style.visibility, eui::Visibility::Hidden);
    const LoginFormData& form = *a.world().resource<LoginFormData>();
    EXPECT_FALSE(form.validation_error.has_value());
    EXPECT_FALSE(form.loading);
    EXPECT_EQ(form.email, "ana@example.com");
    // The panel's bottom padding centres it in the whole sidebar height.
    EXPECT_FLOAT_EQ(a.world().get<eui::Node>(kids[0])->style.padding.bottom, 152.2f);
}

// The heading and the link are keyed texts and are translated again after the language changes;
// the nickname is data without a key. One update is enough for the new language to reach the
// panel.
TEST(AccountPanel, the_heading_follows_the_language_and_the_nickname_does_not) {
    PanelApp a(session("Ana", 42));
    a.sign_in();
    *a.world().resource_mut<locale::CurrentLanguage>() = locale::CurrentLanguage{locale::Language::Fr};
    a.app.update();
    const auto texts = a.texts();
    EXPECT_EQ(texts.at(0), "Connecté en tant que");
    EXPECT_EQ(texts.at(1), "Ana");
    EXPECT_EQ(texts.back(), "Se déconnecter");
}

// Two different button components exist: the link must carry the engine's Button and must not
// carry UiButton.
TEST(AccountPanel, the_sign_out_link_is_a_switch_account_button_without_ui_button) {
    PanelApp a(session("Ana", 42));
    a.sign_in();
    auto links = engine::Query<Entity, const LoginAction, engine::With<SwitchAccountLink>>(a.world());
    ASSERT_EQ(links.count(), 1u);
    auto [link, action] = *links.single();
    EXPECT_EQ(action, LoginAction::SwitchAccount);
    EXPECT_TRUE(a.world().has<eui::Button>(link));
    EXPECT_FALSE(a.world().has<ui::UiButton>(link));
}

}  // namespace
}  // namespace tovik::ui::login
