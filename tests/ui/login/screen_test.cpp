// The login screen's tree as the plug-in builds it on entering the launcher state, and what the
// sidebar holds after each sign-in state is entered. Headless: no window, no layout; the tree's
// numbers are checked by the screen's layout test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/fonts/cjk_font.hpp"
#include "core/locale/plugin.hpp"
#include "core/config/resources.hpp"
#include "core/shell/tray.hpp"
#include "engine/app/app.hpp"
#include "engine/window/input.hpp"
#include "games/plugin.hpp"
#include "platform/fake/memory_credential_store.hpp"
#include "states/states.hpp"
#include "tests/ui/login/launcher_fixture.hpp"
#include "ui/components.hpp"
#include "ui/login/forms.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/language_picker.hpp"
#include "ui/login/plugin.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/input_systems.hpp"

namespace tovik::ui::login {
namespace {

using engine::Entity;
using engine::ui::Interaction;
using engine::ui::Visibility;

// One complete app per instance, so tests share no state and can build a second launcher when they
// need an untouched one. The constructor returns with the launcher state entered and the login
// screen built; tests read the tree without a further update.
struct Launcher {
    engine::App app;

    // The callback is for resources that must be in place before the screen is built, such as a
    // session or the first-run flag. Inserted after construction they would come too late to
    // choose what the sidebar shows.
    explicit Launcher(const std::function<void(engine::App&)>& before = {}) {
        testing::build_headless_launcher(app, true, before);
    }
    engine::World& world() { return app.world(); }
    // Copies the matches into a vector, so the caller can despawn or add entities afterwards
    // without disturbing a running query.
    template <class Marker>
    std::vector<Entity> all() {
        std::vector<Entity> out;
        for (Entity e : engine::Query<Entity, engine::With<Marker>>(world())) out.push_back(e);
        return out;
    }
    // Reports a wrong count but still returns: the null entity if there is none, the first match
    // if there are several. ASSERT is not possible here because it needs a function that returns
    // void.
    template <class Marker>
    Entity one() {
        auto found = all<Marker>();
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? Entity::null() : found[0];
    }
    // Gives an empty list both for an entity without a Children component and for one whose list
    // is empty. It is a copy and does not follow later changes to the tree.
    std::vector<Entity> children(Entity e) {
        const auto* kids = world().get<engine::Children>(e);
        return kids ? kids->list() : std::vector<Entity>{};
    }
    // Setting NextState only requests the change. The update that follows carries out the
    // transition and the work done on entry, so callers can inspect the new tree at once.
    void enter(LoginState state) {
        world().resource_mut<engine::NextState<LoginState>>()->set(state);
        app.update();
    }
    Visibility back_button() { return *world().get<Visibility>(one<BackButton>()); }
    // Which form the container shows, by the markers only that form has.
    std::string form() {
        const bool container = !all<screen::FormContainer>().empty();
        const bool code = !all<CodeBoxRow>().empty();
        const bool confirm = !all<PasswordConfirmInput>().empty();
        const bool email = !all<screen::EmailInput>().empty();
        // Quick access has no form container, so its button is looked for only when there is none.
        if (!container) return all<QuickAccessButton>().empty() ? "none" : "quick access";
        if (code && confirm) return "reset password";
        if (code) return "code";
        if (confirm) return "create password";
        return email ? "sign in" : "empty";
    }
};

// Meant for the launcher's callback. Nickname and token are set independently, so a test can have
// a known player whose token is gone; with token false the session's refresh_token stays as it was
// constructed.
void with_nickname(engine::App& app, std::optional<std::string> nickname, bool token) {
    SessionData session;
    session.nickname = std::move(nickname);
    if (token) session.refresh_token = base::SecretString("rt-stored");
    app.insert_resource(std::move(session));
}

TEST(LoginScreen, the_nickname_alone_chooses_between_sign_in_form_and_quick_access) {
    struct Case {
        const char* name;
        std::optional<std::string> nickname;
        bool quick_access;
    };
    // The empty nickname is the edge case: what counts is that a nickname is present, not that it
    // has any text. The token is set in each case, so the nickname is the only difference between
    // them.
    for (const Case& c : {Case{"no session", std::nullopt, false}, Case{"stored player", "Kestrel", true},
                          Case{"empty nickname", "", true}}) {
        SCOPED_TRACE(c.name);
        Launcher l([&](engine::App& app) { with_nickname(app, c.nickname, true); });
        const Entity wrapper = l.one<screen::SidebarContentWrapper>();
        // The wrapper shows one thing at a time, either the form container or the quick-access
        // block.
        ASSERT_EQ(l.children(wrapper).size(), 1u);
        EXPECT_EQ(l.all<screen::FormContainer>().size(), c.quick_access ? 0u : 1u);
        EXPECT_EQ(l.all<QuickAccessButton>().size(), c.quick_access ? 1u : 0u);
        EXPECT_EQ(l.all<SwitchAccountLink>().size(), c.quick_access ? 1u : 0u);
        if (!c.quick_access) continue;
        EXPECT_EQ(*l.world().get<LoginAction>(l.one<QuickAccessButton>()), LoginAction::QuickAccess);
        EXPECT_TRUE(l.world().has<UiButton>(l.one<QuickAccessButton>()));
        EXPECT_EQ(l.world().get<engine::ui::Text>(l.one<QuickAccessNickname>())->paragraph.spans[0].text, *c.nickname);
        // The link leaves the account through its own handler only: no UiButton, action 4.
        const Entity link = l.one<SwitchAccountLink>();
        EXPECT_FALSE(l.world().has<UiButton>(link));
        EXPECT_EQ(*l.world().get<LoginAction>(link), LoginAction::SwitchAccount);
        // The const reference extends the life of the temporary query to the end of the block, so
        // the loop below can use it.
        const auto& texts = engine::Query<const locale::Tr, const engine::ui::Text>(l.world());
        // Starts out false, so the check fails both when the key is missing from the tree and when
        // its text is a different one.
        bool other_account = false;
        for (auto [tr, text] : texts)
            if (tr.key == "login-use-other-account")
                other_account = text.paragraph.spans[0].text == "Use a different account";
        EXPECT_TRUE(other_account);
    }
}

// The indexes used here are the ones the layout test relies on as well: 0 sidebar, 1 background
// pane, 2 title bar.
TEST(LoginScreen, root_holds_sidebar_pane_and_title_bar_in_drawing_order_with_the_back_button_hidden) {
    Launcher l;
    const Entity root = l.one<LoginScreen>();
    const auto kids = l.children(root);
    // ASSERT, because the lines below index into the list and would read past its end if a child
    // were missing.
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(l.world().get<engine::ui::Node>(kids[0])->style.width, engine::ui::px(355));
    EXPECT_TRUE(l.world().has<BackgroundImageContainer>(kids[1]));
    EXPECT_EQ(l.world().get<engine::ui::Node>(kids[2])->style.height, engine::ui::px(32));
    EXPECT_EQ(l.back_button(), Visibility::Hidden);
    // The sidebar: spacer, site logo block, sign-in area.
    const auto sidebar = l.children(kids[0]);
    ASSERT_EQ(sidebar.size(), 3u);
    EXPECT_TRUE(l.world().has<site_link::SiteLogoLink>(sidebar[1]));
    EXPECT_TRUE(l.world().has<screen::SidebarContentWrapper>(sidebar[2]));
    EXPECT_EQ(l.children(sidebar[1]).size(), 4u);
    // The worker was started for the game and the tab chosen. With no server and no cached picture
    // the worker ends at once, and the picture display lets go of its channel on a following frame.
    EXPECT_EQ(l.world().resource<BackgroundImageLoader>()->pending, games::GameId::ulmora());
    // Waits for at most 1000 rounds of 10 ms, about ten seconds, and stops as soon as the receiver
    // is gone. Sleeping alone would not be enough: the channel is let go inside a frame, so each
    // round also has to run an update.
    for (int i = 0; i < 1000 && l.world().resource<BackgroundImageLoader>()->receiver; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        l.app.update();
    }
    EXPECT_FALSE(l.world().resource<BackgroundImageLoader>()->receiver.has_value());
    EXPECT_TRUE(l.world().has_resource<screen::ActiveGameTab>());
}

TEST(LoginScreen, sign_in_form_children_in_order_with_their_fields) {
    Launcher l;
    const Entity container = l.one<screen::FormContainer>();
    const auto kids = l.children(container);
    // Seven, because the password label, its field and the forgot link sit together in one group.
    // Laid out flat they would make nine.
    ASSERT_EQ(kids.size(), 7u);
    auto& w = l.world();
    EXPECT_TRUE(w.has<AuthFormTitle>(kids[0]));
    EXPECT_EQ(w.get<engine::ui::Text>(kids[0])->paragraph.spans[0].text, "Sign in");
    EXPECT_EQ(w.get<locale::Tr>(kids[1])->key, "login-email-label");
    // ASSERT protects the dereference in the next line.
    ASSERT_TRUE(w.has<screen::EmailInput>(kids[2]));
    const TextInput& email = *w.get<TextInput>(kids[2]);
    EXPECT_EQ(email.mode, TextInputMode::Lowercase);
    EXPECT_EQ(email.max_len, 256u);
    EXPECT_FALSE(email.placeholder.empty());
    EXPECT_TRUE(w.has<PasswordFieldGroup>(kids[3]));
    const auto group = l.children(kids[3]);
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(w.get<locale::Tr>(group[0])->key, "login-password-label");
    ASSERT_TRUE(w.has<PasswordInput>(group[1]));
    EXPECT_EQ(w.get<TextInput>(group[1])->mode, TextInputMode::Secret);
    EXPECT_EQ(w.get<TextInput>(group[1])->placeholder, "Your password");
    EXPECT_TRUE(w.has<ForgotPasswordLink>(group[2]));
    EXPECT_EQ(*w.get<LoginAction>(kids[4]), LoginAction::SubmitCredentials);
    EXPECT_TRUE(w.has<PrimaryButton>(kids[4]));
    // The label is a child of the button and not text on the button itself, so it is read one
    // level down.
    EXPECT_EQ(w.get<engine::ui::Text>(l.children(kids[4])[0])->paragraph.spans[0].text, "\u2192");
    EXPECT_TRUE(w.has<screen::KeepLoginCheckbox>(kids[5]));
    EXPECT_FALSE(w.get<CheckboxState>(kids[5])->checked);
    EXPECT_TRUE(w.has<AuthModeLink>(kids[6]));
    EXPECT_EQ(w.get<engine::ui::Text>(l.one<AuthModeLinkText>())->paragraph.spans[0].text,
              "Don't have an account? Sign up");
}

// One table covers three forms, with flags for the parts they share. A part is checked in both
// directions: counted once where its flag is set, and not found where it is not.
TEST(LoginScreen, code_reset_and_create_forms_hold_their_elements) {
    struct Case {
        LoginState state;
        const char* title_key;
        bool code;
        bool fields;
        LoginAction submit;
        const char* submit_text;
        bool keep_session;
    };
    for (const Case& c :
         {Case{LoginState::AwaitingCode, "code-form-title", true, false, LoginAction::SubmitCode, "Sign in", true},
          Case{LoginState::ResetPassword, "password-reset-title", true, true, LoginAction::SubmitResetPassword,
               "Save new password", false},
          Case{LoginState::CreatePassword, "password-create-title", false, true, LoginAction::SubmitCreatePassword,
               "Create password and sign in", true}}) {
        SCOPED_TRACE(state_name(c.state));
        Launcher l;
        l.enter(c.state);
        auto& w = l.world();
        const auto kids = l.children(l.one<screen::FormContainer>());
        ASSERT_FALSE(kids.empty());
        EXPECT_EQ(w.get<locale::Tr>(kids[0])->key, c.title_key);
        // Only the sign-in form's title carries this marker, so finding it here would mean that
        // the old form was still in place.
        EXPECT_FALSE(w.has<AuthFormTitle>(kids[0]));
        EXPECT_EQ(l.all<CodeBoxRow>().size(), c.code ? 1u : 0u);
        EXPECT_EQ(l.all<CodeTimerMarker>().size(), c.code ? 1u : 0u);
        EXPECT_EQ(l.all<ResendCodeLink>().size(), c.code ? 1u : 0u);
        EXPECT_EQ(l.all<PasswordInput>().size(), c.fields ? 1u : 0u);
        EXPECT_EQ(l.all<PasswordConfirmInput>().size(), c.fields ? 1u : 0u);
        EXPECT_EQ(l.all<screen::KeepLoginCheckbox>().size(), c.keep_session ? 1u : 0u);
        if (c.keep_session) {
            EXPECT_EQ(kids.back(), l.one<screen::KeepLoginCheckbox>()) << "keep-session row last";
        }
        if (c.code) {
            const Entity timer = l.one<CodeTimerMarker>();
            // The comparison is exact, so the update that builds the form must not already take
            // its frame time off the countdown. 300 seconds is five minutes, shown as 05:00.
            EXPECT_EQ(w.get<CountdownTimer>(timer)->remaining, 300.0f);
            EXPECT_EQ(w.get<engine::ui::Text>(timer)->paragraph.spans[0].text, "05:00");
        }
        const Entity submit = l.one<SubmitButtonText>();
        EXPECT_EQ(w.get<engine::ui::Text>(submit)->paragraph.spans[0].text, c.submit_text);
        // An optional, so that a form without a primary button compares as unequal instead of
        // leaving a value unset.
        std::optional<LoginAction> action;
        for (const LoginAction& a : engine::Query<const LoginAction, engine::With<PrimaryButton>>(w)) action = a;
        EXPECT_EQ(action, c.submit);
        EXPECT_EQ(l.back_button(), Visibility::Visible);
    }
}

// The listed states are entered one after the other, an update for each, and only the final tree
// is examined. Anything an earlier form left behind would still be there to be counted.
TEST(FormSwitching, each_state_sequence_leaves_one_form_and_the_back_button_in_step) {
    struct Case {
        const char* name;
        std::vector<LoginState> states;
        const char* form;
        Visibility back;
    };
    using S = LoginState;
    for (const Case& c : {
             // With no states entered, this case covers the screen just as it was built.
             Case{"start", {}, "sign in", Visibility::Hidden},
             Case{"code", {S::AwaitingCode}, "code", Visibility::Visible},
             Case{"code then back", {S::AwaitingCode, S::EmailInput}, "sign in", Visibility::Hidden},
             Case{"reset twice",
                  {S::ResetPassword, S::AwaitingCode, S::ResetPassword},
                  "reset password",
                  Visibility::Visible},
             Case{"create then back",
                  {S::AwaitingCode, S::CreatePassword, S::EmailInput},
                  "sign in",
                  Visibility::Hidden},
             Case{"reset then back", {S::ResetPassword, S::EmailInput}, "sign in", Visibility::Hidden},
         }) {
        SCOPED_TRACE(c.name);
        Launcher l;
        for (S s : c.states) l.enter(s);
        EXPECT_EQ(l.form(), c.form);
        EXPECT_EQ(l.all<screen::FormContainer>().size(), 1u);
        if (std::string(c.form) == "sign in") {
            // A second set of fields put into the same container would not change the container
            // count, but it would show up here as more than seven children.
            EXPECT_EQ(l.children(l.one<screen::FormContainer>()).size(), 7u);
        }
        EXPECT_LE(l.all<CodeBoxRow>().size(), 1u);
        EXPECT_LE(l.all<PasswordConfirmInput>().size(), 1u);
        EXPECT_EQ(l.back_button(), c.back);
    }
}

TEST(FormSwitching, a_sign_in_form_in_place_keeps_what_was_typed_and_a_rebuilt_one_starts_empty) {
    Launcher l;
    const Entity email = l.one<screen::EmailInput>();
    // Writes straight into the component, with no key events, since what matters is only that the
    // field holds text when the form is replaced.
    l.world().get_mut<TextInput>(email)->set_text("kestrel@example.org");
    // Leaving the e-mail state for another sign-in form and coming back rebuilds it.
    l.enter(LoginState::AwaitingCode);
    // The old field is gone and not merely hidden, so an entity id kept from before a change of
    // form must not be used after it.
    EXPECT_FALSE(l.world().is_alive(email));
    l.enter(LoginState::EmailInput);
    EXPECT_EQ(l.world().get<TextInput>(l.one<screen::EmailInput>())->text(), "");

    // The first entry of the e-mail state comes right after the screen was built: nothing rebuilt.
    Launcher fresh;
    // Building the form again on that first entry without clearing the old one would give two
    // containers, or fourteen children in one.
    EXPECT_EQ(fresh.all<screen::FormContainer>().size(), 1u);
    EXPECT_EQ(fresh.children(fresh.one<screen::FormContainer>()).size(), 7u);
}

// Complements the nickname test, where a token was held throughout. The nickname makes the screen
// start with quick access, and then the entry of the e-mail state swaps it for the sign-in form if
// there is no token to use.
TEST(FormSwitching, the_e_mail_state_keeps_quick_access_only_while_a_token_is_held) {
    struct Case {
        const char* name;
        bool token;
        const char* form;
    };
    for (const Case& c : {Case{"token held", true, "quick access"}, Case{"token lost", false, "sign in"}}) {
        SCOPED_TRACE(c.name);
        Launcher l([&](engine::App& app) { with_nickname(app, "Kestrel", c.token); });
        // The sub-state starts at EmailInput in the frame the screen is built, so its entry ran already.
        EXPECT_EQ(l.form(), c.form);
    }
}

TEST(FormSwitching, the_e_mail_state_replaces_an_account_panel_with_a_new_sign_in_form) {
    Launcher l;
    const Entity wrapper = l.one<screen::SidebarContentWrapper>();
    l.enter(LoginState::LoggedIn);
    // The account panel stands in: neither a form container nor quick access.
    l.world().despawn_descendants(wrapper);
    // The panel is a bare node with the marker, which is enough to stand for an account panel when
    // the e-mail state is entered.
    const Entity panel = l.world().spawn(engine::ui::Node{}, AccountPanel{});
    l.world().add_child(wrapper, panel);
    l.enter(LoginState::EmailInput);
    EXPECT_FALSE(l.world().is_alive(panel));
    EXPECT_EQ(l.form(), "sign in");
    // Checks that the new form took the panel's place and was not added next to something else.
    EXPECT_EQ(l.children(wrapper).size(), 1u);
}

// The forms of these states are built inside an existing container. With quick access showing
// there is none, so the sidebar stays as it is, while the back button follows the state
// regardless.
TEST(FormSwitching, without_a_form_container_the_code_states_only_show_the_back_button) {
    for (LoginState s : {LoginState::AwaitingCode, LoginState::ResetPassword, LoginState::CreatePassword}) {
        SCOPED_TRACE(state_name(s));
        Launcher l([](engine::App& app) { with_nickname(app, "Kestrel", true); });
        l.enter(s);
        EXPECT_EQ(l.form(), "quick access");
        EXPECT_EQ(l.back_button(), Visibility::Visible);
    }
}

TEST(LoginSchedule, the_first_run_picker_opens_over_a_built_screen_and_the_globe_opens_it_later) {
    // The flag has to be there before the screen is built, hence the callback. The next check
    // confirms that the picker comes in addition to the screen and does not replace it.
    Launcher first([](engine::App& app) { app.insert_resource(locale::LanguageFirstRun{}); });
    EXPECT_EQ(first.all<LanguagePickerModal>().size(), 1u);
    EXPECT_EQ(first.all<LoginScreen>().size(), 1u);

    Launcher l;
    // Makes sure that the picker counted at the end was opened by the press and had not been there
    // from the start.
    ASSERT_TRUE(l.all<LanguagePickerModal>().empty());
    *l.world().get_mut<Interaction>(l.one<LanguageButton>()) = Interaction::Pressed;
    l.app.update();
    EXPECT_EQ(l.all<LanguagePickerModal>().size(), 1u);
}

TEST(LoginSchedule, per_frame_groups_wait_for_the_launcher_state) {
    // Without a session storage the initial load cannot run, so the app stays in Loading.
    engine::App app;
    // The app is put together by hand because the launcher fixture would go on to the launcher
    // state. The resources and the event are registered before the login plug-in is added.
    app.add_plugin(engine::StateSupportPlugin()).add_plugin(StatesPlugin());
    app.add_plugin(locale::LocalePlugin{});
    app.add_plugin(games::GamesPlugin{});
    app.init_resource<UiTheme>();
    app.init_resource<engine::ui::Images>();
    app.init_resource<engine::ui::Fonts>();
    app.init_resource<CjkFont>();
    app.add_event<core::tray::HideToTray>();
    app.add_plugin(LoginPlugin{});
    app.update();
    // No login screen exists in this state, so a globe button is spawned by hand, already pressed.
    // In the launcher state one update with a pressed globe opens the picker, as the test above
    // shows; here the same press must have no effect.
    const Entity globe = app.world().spawn(engine::ui::Node{}, LanguageButton{}, Interaction::Pressed);
    app.update();
    // Confirms the premise: had the app left Loading, the missing picker would prove nothing about
    // the waiting.
    EXPECT_EQ(app.world().resource<engine::State<AppState>>()->get(), AppState::Loading);
    // The inner parentheses are needed because the macro would otherwise split its arguments at
    // the comma between the template arguments.
    EXPECT_EQ((engine::Query<Entity, engine::With<LanguagePickerModal>>(app.world()).count()), 0u);
    EXPECT_TRUE(app.world().is_alive(globe));
}

TEST(LoginScreen, quick_access_padding_is_the_height_above_the_sign_in_area) {
    UiTheme shipped;
    EXPECT_FLOAT_EQ(quick_access_bottom_padding(shipped), 192.2f);
    UiTheme wider = shipped;
    // Raising one spacing value to 10 adds 6 px, which shows that the padding is worked out from
    // the theme. With a fixed 192.2 the quick-access block would drift off centre as soon as the
    // theme changed.
    wider.spacing_sm = 10;
    EXPECT_FLOAT_EQ(quick_access_bottom_padding(wider), 198.2f);
}

TEST(TabImages, the_two_pieces_share_one_diagonal) {
    const auto fill = draw_tab_fill_pixels();
    const auto edge = draw_tab_edge_pixels();
    // Four bytes per pixel: 88 * 192 * 4 = 67584 for the fill and 116 * 192 * 4 = 89088 for the
    // edge. ASSERT, because the samples below index into these buffers without a bounds check.
    ASSERT_EQ(fill.size(), 67584u);
    ASSERT_EQ(edge.size(), 89088u);
    // A sample with the row width of its own image, as the two differ. The alpha byte sits at (row
    // * width + col) * 4 + 3; for column 87 of the fill's top row that is 351, the last byte of
    // the row.
    struct Pixel {
        const std::vector<std::uint8_t>* image;
        std::uint32_t width, col, row;
        int alpha;
    };
    const std::uint32_t bottom = kTabImageHeight - 1;
    // The shared diagonal runs from column 87 in the top row to column 0 in the bottom row. In
    // those pixels the two alphas complement each other, 191 with 63 at the top and 63 with 191 at
    // the bottom, so changing the slope of one piece alone would break the match. The edge is a
    // stripe of constant width: columns 87 to 115 at the top, 0 to 28 at the bottom.
    for (const Pixel& p :
         {Pixel{&fill, 88, 0, 0, 255}, Pixel{&fill, 88, 87, 0, 191}, Pixel{&fill, 88, 0, bottom, 63},
          Pixel{&fill, 88, 1, bottom, 0}, Pixel{&edge, 116, 0, 0, 0}, Pixel{&edge, 116, 86, 0, 0},
          Pixel{&edge, 116, 87, 0, 63}, Pixel{&edge, 116, 88, 0, 255}, Pixel{&edge, 116, 114, 0, 255},
          Pixel{&edge, 116, 115, 0, 191}, Pixel{&edge, 116, 0, bottom, 191}, Pixel{&edge, 116, 1, bottom, 255},
          Pixel{&edge, 116, 27, bottom, 255}, Pixel{&edge, 116, 28, bottom, 63}, Pixel{&edge, 116, 29, bottom, 0},
          Pixel{&edge, 116, 115, bottom, 0}})
        EXPECT_EQ((*p.image)[(std::size_t{p.row} * p.width + p.col) * 4 + 3], p.alpha)
            << (p.image == &fill ? "fill" : "edge") << " " << p.col << "," << p.row;
}

TEST(BackgroundImageJob, trims_the_host_and_asks_the_server_only_for_an_unfinished_game) {
    struct Case {
        const char* host;
        bool finished;
        // Empty when nothing but blanks is left after trimming, which is different from a host
        // that is an empty string.
        std::optional<std::string> expected_host;
    };
    // The third host begins with U+3000, the ideographic space, and ends with a tab, so trimming
    // has to know Unicode blanks and not just the ASCII ones.
    for (const Case& c : {Case{" 127.0.0.1 ", false, "127.0.0.1"}, Case{"   ", false, std::nullopt},
                          Case{"\u3000login.example\t", true, "login.example"}}) {
        SCOPED_TRACE(c.host);
        BackgroundImageLoader loader;
        if (c.finished) loader.finished_games.insert(games::GameId::ulmora());
        // Nothing is sent in this test; the channel exists because the job takes ownership of a
        // sender. Only the fields of the finished job are read.
        auto [sender, receiver] = engine::channel<networking::BackgroundImageMessage>();
        const auto job = background_image_job(std::move(sender), "/data/Tovik", core::ServerConfig{c.host, 5123},
                                              loader, games::GameId::ulmora());
        EXPECT_EQ(job.host, c.expected_host);
        // The port is checked only together with a host; for a blank host the test leaves it open.
        if (c.expected_host) {
            EXPECT_EQ(job.port, 5123);
        }
        // A finished game turns off the server check but keeps its host: the third case expects
        // both the trimmed name and false here.
        EXPECT_EQ(job.check_server, !c.finished);
        // The file name is built from the game's id, so the cached pictures of two games do not
        // overwrite each other.
        EXPECT_EQ(job.cache_file, std::filesystem::path("/data/Tovik/cache/ulmora-background.img"));
        EXPECT_EQ(job.game_id, "ulmora");
    }
}

}  // namespace
}  // namespace tovik::ui::login
