// The submit systems on a headless app: presses of the forms' buttons, Enter per sign-in state and
// focused field, the resend and forgot-password links, and the terms overlay's buttons, each judged
// by the requests on the connection's channel, the boxes shown and the form left behind.
#include "ui/login/submit_systems.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/log/log.hpp"
#include "platform/fake/recording_message_boxes.hpp"
#include "tests/ui/login/submit_fixture.hpp"
#include "ui/login/terms_modal.hpp"

namespace tovik::ui::login {
namespace {

using namespace testing;
using engine::Entity;
using engine::KeyboardInput;
using engine::NamedKey;
using engine::log::Level;
namespace eui = engine::ui;
namespace request = networking::request;

// A missing box can only be shown by waiting and seeing none arrive, so a passing check may spend
// this whole time. It is kept short because the case tables run the check once for each case.
constexpr auto kNoMoreBoxes = std::chrono::milliseconds(200);

std::string tr(std::string_view key) { return locale::translate(key); }

// The request's variant name, for tables.
std::string kind(const NetworkRequest& r) {
    // The branches are separate statements, not an else chain, so the last return stands for
    // whatever type none of them matched. A request type added to the variant without a branch
    // here would show up in the tables as "Logout".
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, request::Cancel>) return "Cancel";
            if constexpr (std::is_same_v<T, request::Login>) return "Login";
            if constexpr (std::is_same_v<T, request::Register>) return "Register";
            if constexpr (std::is_same_v<T, request::SubmitLoginCode>) return "SubmitLoginCode";
            if constexpr (std::is_same_v<T, request::ResendLoginCode>) return "ResendLoginCode";
            if constexpr (std::is_same_v<T, request::SubmitRegistrationCode>) return "SubmitRegistrationCode";
            if constexpr (std::is_same_v<T, request::CompleteRegistration>) return "CompleteRegistration";
            if constexpr (std::is_same_v<T, request::RequestPasswordReset>) return "RequestPasswordReset";
            if constexpr (std::is_same_v<T, request::ResetPassword>) return "ResetPassword";
            if constexpr (std::is_same_v<T, request::RefreshSession>) return "RefreshSession";
            return "Logout";
        },
        r);
}

// Holds keys between the test body and the next frame. A test can queue them at any time, and they
// become events when that frame's PreUpdate runs.
struct PendingKeys {
    std::vector<KeyboardInput> keys;
};
// Moves the queued keys out as events and then empties the list, so a key is delivered in one
// frame and not repeated in later ones.
void deliver_keys(engine::ResMut<PendingKeys> pending, engine::EventWriter<KeyboardInput> out) {
    for (KeyboardInput& key : pending->keys) out.send(std::move(key));
    pending->keys.clear();
}

// The five systems with the resources they read, a sign-in state set by hand, the frame clock
// moved by the test, and the forms' entities spawned as needed.
struct FlowApp {
    engine::App app;
    engine::ManualClock clock;
    platform::fake::RecordingMessageBoxes boxes;
    SentRequests sent;
    std::vector<Entity> code_boxes;  // by position

    // Builds the resources and systems and then runs one frame, so that tests start from an app
    // that has already updated once, with no entities spawned by this fixture yet. The event type
    // and the key queue are registered before the system that uses them.
    FlowApp() {
        install_catalogues();
        app.add_plugin(engine::TimePlugin(clock.clocks()));
        app.init_resource<UiTheme>();
        app.init_resource<LoginFormData>();
        app.init_resource<SessionData>();
        app.init_resource<ResendCooldown>();
        app.insert_resource(core::ServerConfig{"login.test", 5100});
        app.insert_resource(offline_client(sent));
        // The state is inserted as a plain resource next to an empty NextState. A transition that
        // a system asks for therefore stays pending, where next_state() can read it.
        app.insert_resource(engine::State<LoginState>(LoginState::EmailInput));
        app.init_resource<engine::NextState<LoginState>>();
        app.add_event<KeyboardInput>();
        app.init_resource<PendingKeys>();
        // PreUpdate comes before Update, so a key queued before app.update() is seen by the submit
        // systems within that same update.
        app.add_systems(engine::PreUpdate, deliver_keys);
        app.add_systems(engine::Update, handle_login_button_clicks, handle_enter_submit, handle_resend_click,
                        handle_forgot_password_click, handle_terms_buttons);
        app.update();
    }

    engine::World& world() { return app.world(); }
    LoginFormData& form() { return *world().resource_mut<LoginFormData>(); }
    // Replaces the state resource outright and leaves NextState alone, so whatever next_state()
    // returns was requested by a system and not by the test's own setup.
    void set_state(LoginState s) { world().insert_resource(engine::State<LoginState>(s)); }
    // Flips the connection's shared flag for waiting to retry. The tests use it to let a second
    // request through while the form is still marked as loading.
    void set_retrying(bool on) { world().resource_mut<networking::NetworkClient>()->retrying->store(on); }
    std::optional<LoginState> next_state() { return world().resource<engine::NextState<LoginState>>()->pending(); }

    // The interaction starts at None, so the first press is a real change to Pressed. The action
    // component, not the position or a label, tells the systems which button this is.
    Entity button(LoginAction action) {
        return world().spawn(eui::Node{}, action, UiButton{}, eui::Button{}, eui::Interaction::None);
    }
    template <class Marker>
    Entity link() {
        return world().spawn(eui::Node{}, Marker{}, eui::Button{}, eui::Interaction::None);
    }
    Entity input(std::string_view text) {
        TextInput t;
        t.set_text(text);
        return world().spawn(std::move(t));
    }
    // `values` holds one character a box, "_" for an empty one.
    void spawn_code(std::string_view values) {
        code_boxes.clear();
        // The text must hold at least six single-byte characters, since it is indexed without a
        // check. "AB_C45" gives the boxes A, B, empty, C, 4 and 5.
        for (std::size_t i = 0; i < 6; ++i) {
            const Entity e = input(values[i] == '_' ? std::string_view() : values.substr(i, 1));
            // The six boxes form two groups of three, and the index restarts in the second.
            // Position 4 becomes CodeInputSecond{1}, while code_boxes[4] still finds it by its
            // overall position.
            if (i < 3)
                world().insert(e, CodeInputFirst{i});
            else
                world().insert(e, CodeInputSecond{i - 3});
            code_boxes.push_back(e);
        }
    }
    void focus(Entity e) {
        // The marker is taken off whichever entity holds it before it is given to the new one, so
        // that a test never has two focused entities when Enter arrives.
        for (Entity f : engine::Query<Entity, engine::With<InputFocused>>(world())) world().remove<InputFocused>(f);
        world().insert(e, InputFocused{});
    }
    // Pressed in one frame, released to hover in the next, as the pointer does.
    void press(std::initializer_list<Entity> entities) {
        // All the entities are set before the one update, so presses passed together reach the
        // systems in the same frame. The pointer is dereferenced unchecked here, so each entity
        // must be alive and have an Interaction.
        for (Entity e : entities) *world().get_mut<eui::Interaction>(e) = eui::Interaction::Pressed;
        app.update();
        // A button that closed its overlay is gone by then.
        for (Entity e : entities)
            if (auto interaction = world().get_mut<eui::Interaction>(e)) *interaction = eui::Interaction::Hovered;
        // This second frame lets the systems see the release. Without it a repeated press would
        // write Pressed over Pressed in the following frame, with no released state between them.
        app.update();
    }
    void press(Entity e) { press({e}); }
    // Delivered in the next frame's pre-update, as the window layer delivers keys.
    void send_key(KeyboardInput key) { world().resource_mut<PendingKeys>()->keys.push_back(std::move(key)); }
    void send_enter(std::size_t count = 1) {
        for (std::size_t i = 0; i < count; ++i)
            send_key(KeyboardInput{
                engine::Key::of(NamedKey::Enter), engine::KeyCode::Enter, engine::ButtonState::Pressed, false, {}});
    }
    // Reading also empties the record, so each call reports just the requests made since the last
    // kinds() or sent.take(). An expected empty list means that nothing new was sent, not that
    // nothing was ever sent.
    std::vector<std::string> kinds() {
        std::vector<std::string> out;
        for (const NetworkRequest& r : sent.take()) out.push_back(kind(r));
        return out;
    }
    // Writes the form resource directly and spawns no input entities, which is enough for the
    // button path. The Enter path also reads the focused email input, so tests of it may need one.
    void sign_in_form(std::string_view email, std::string_view password) {
        form().email = std::string(email);
        form().password = base::SecretString(password);
    }
};

using Kinds = std::vector<std::string>;

TEST(LoginButtons, the_email_submit_checks_the_address_and_waits_for_the_request_in_flight) {
    FlowApp f;
    const Entity submit = f.button(LoginAction::SubmitCredentials);

    // The no-break space counts as blank as well, so this address is treated as empty and not as
    // malformed. The next one has text but no dot in its domain, and that does set the error.
    f.sign_in_form(" \u00A0 ", "Gr4v1ty-Wells");
    f.press(submit);
    EXPECT_EQ(f.form().validation_error, std::nullopt) << "blanks only: nothing, not even a tooltip";

    f.sign_in_form("player@gmail", "Gr4v1ty-Wells");
    f.press(submit);
    EXPECT_EQ(f.form().validation_error, tr("login-email-invalid"));

    f.sign_in_form("player@gmail.com", "Gr4v1ty-Wells");
    f.press(submit);
    EXPECT_EQ(f.form().validation_error, std::nullopt);
    // Nothing in this app answers a request, so loading stays true until a test clears it. That is
    // what makes the next press count as one made during a request in flight.
    EXPECT_TRUE(f.form().loading);
    EXPECT_EQ(f.kinds(), Kinds{"Login"});

    f.press(submit);
    EXPECT_EQ(f.kinds(), Kinds{}) << "ignored while the first is in flight";
    f.set_retrying(true);
    f.press(submit);
    EXPECT_EQ(f.kinds(), Kinds{"Login"}) << "while the connection waits to retry, a submit replaces its request";
}

TEST(LoginButtons, the_code_submit_by_cells_filled_and_mode) {
    struct Case {
        const char* cells;
        bool register_mode;
        bool client_running;
        Kinds sent;
        std::size_t boxes;  // "code-incomplete" or the guard's
    };
    // One filled cell is enough to turn silence into a box: "______" gives none, "A_____" gives
    // one. With all six filled, a running client still stops the request and shows a box, and
    // otherwise register_mode picks between the two request types.
    const std::vector<Case> cases{
        {"______", false, false, {}, 0},
        {"AB_C45", false, false, {}, 1},
        {"A_____", false, false, {}, 1},
        {"AB3C45", false, true, {}, 1},
        {"AB3C45", false, false, {"SubmitLoginCode"}, 0},
        {"AB3C45", true, false, {"SubmitRegistrationCode"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cells) + (c.register_mode ? " sign-up" : " sign-in"));
        FlowApp f;
        f.set_state(LoginState::AwaitingCode);
        f.spawn_code(c.cells);
        f.form().email = "player@gmail.com";
        f.form().register_mode = c.register_mode;
        f.form().keep_login = true;
        const Entity submit = f.button(LoginAction::SubmitCode);
        {
            // The client counts as running for as long as this object lives. The optional makes
            // that depend on the case, and the inner scope ends it before the checks and before
            // the next case starts.
            std::optional<GameClientRunning> client;
            if (c.client_running) client.emplace();
            f.press(submit);
        }
        // Taken whole and not through kinds(), because taking empties the record and the payload
        // is checked further down.
        const auto requests = f.sent.take();
        Kinds kinds;
        for (const auto& r : requests) kinds.push_back(kind(r));
        EXPECT_EQ(kinds, c.sent);
        EXPECT_EQ(f.form().loading, !c.sent.empty());
        if (c.boxes) {
            ASSERT_TRUE(f.boxes.wait_for(c.boxes));
        }
        // Asking for one box more than expected turns the wait into an upper bound. With c.boxes
        // at 1, the wait above proves that the first box came and this one proves that no second
        // followed.
        EXPECT_FALSE(f.boxes.wait_for(c.boxes + 1, kNoMoreBoxes));
        if (!requests.empty()) {
            if (const auto* login = std::get_if<request::SubmitLoginCode>(&requests[0])) {
                EXPECT_EQ(login->code.view(), "AB3C45");
                EXPECT_EQ(login->email, "player@gmail.com");
                EXPECT_TRUE(login->keep_login);
            } else {
                EXPECT_EQ(std::get<request::SubmitRegistrationCode>(requests[0]).code.view(), "AB3C45");
            }
        }
    }
}

TEST(LoginButtons, the_password_submits_collect_the_code_and_wait_for_the_request_in_flight) {
    FlowApp f;
    f.set_state(LoginState::ResetPassword);
    f.spawn_code("AB3C45");
    f.sign_in_form("player@gmail.com", "Gr4v1ty-Wells");
    f.form().password_confirm = base::SecretString("Gr4v1ty-Wells");
    f.form().registration_ticket = base::SecretString("ticket-7");
    const Entity reset = f.button(LoginAction::SubmitResetPassword);
    // Both buttons exist at once and the state stays ResetPassword throughout, yet the create
    // button still sends its own request below. For buttons the action decides what is submitted,
    // not the sign-in state.
    const Entity create = f.button(LoginAction::SubmitCreatePassword);

    f.press(reset);
    const auto requests = f.sent.take();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::get<request::ResetPassword>(requests[0]).code.view(), "AB3C45");
    f.press(create);
    EXPECT_EQ(f.kinds(), Kinds{}) << "loading";
    // Stands in for the reply that would end the reset request, so that the same press which was
    // just refused now goes through.
    f.form().loading = false;
    f.press(create);
    EXPECT_EQ(f.kinds(), Kinds{"CompleteRegistration"});
}

TEST(LoginButtons, back_cancels_the_request_resets_the_form_and_returns_to_the_email_form) {
    FlowApp f;
    f.set_state(LoginState::AwaitingCode);
    LoginFormData& form = f.form();
    form.email = "player@gmail.com";
    form.password = form.password_confirm = base::SecretString("Gr4v1ty-Wells");
    form.registration_ticket = base::SecretString("ticket-7");
    form.validation_error = "earlier";
    // Every flag is set to true, the opposite of what Back must leave behind, so a flag that the
    // reset skipped would fail the check below.
    form.loading = form.keep_login = form.register_mode = form.error_on_password = true;
    f.press(f.button(LoginAction::Back));

    EXPECT_EQ(f.kinds(), Kinds{"Cancel"});
    const LoginFormData& after = f.form();
    EXPECT_EQ(after.email, "");
    EXPECT_TRUE(after.password.empty());
    EXPECT_TRUE(after.password_confirm.empty());
    EXPECT_EQ(after.registration_ticket, std::nullopt);
    EXPECT_EQ(after.validation_error, std::nullopt);
    EXPECT_FALSE(after.loading || after.keep_login || after.register_mode || after.error_on_password);
    // The move is only requested. The state resource itself still says AwaitingCode, because
    // nothing in this app applies the pending state.
    EXPECT_EQ(f.next_state(), LoginState::EmailInput);
}

TEST(LoginButtons, quick_access_sends_the_stored_token_once_at_a_time) {
    FlowApp f;
    const Entity quick = f.button(LoginAction::QuickAccess);
    f.press(quick);
    EXPECT_EQ(f.kinds(), Kinds{}) << "no stored session";

    // The stored token is the precondition for quick access. The form is left empty throughout,
    // since host and port come from the server configuration and the token from the session.
    f.world().resource_mut<SessionData>()->refresh_token = base::SecretString("refresh-xyz");
    f.press(quick);
    const auto requests = f.sent.take();
    ASSERT_EQ(requests.size(), 1u);
    const auto& refresh = std::get<request::RefreshSession>(requests[0]);
    EXPECT_EQ(refresh.refresh_token.view(), "refresh-xyz");
    EXPECT_EQ(refresh.host, "login.test");
    EXPECT_EQ(refresh.port, 5100);
    EXPECT_TRUE(f.world().resource<SessionData>()->refreshing);

    f.press(quick);
    EXPECT_EQ(f.kinds(), Kinds{});
    f.set_retrying(true);
    f.press(quick);
    EXPECT_EQ(f.kinds(), Kinds{"RefreshSession"});
}

TEST(LoginButtons, switch_account_and_terms_actions_are_not_handled_here_and_a_refusal_drops_the_frame) {
    FlowApp f;
    // The form is filled with values that would pass as a sign-in, so the empty result shows that
    // these actions were passed over and not that a check refused them.
    f.form().email = "player@gmail.com";
    f.form().password = base::SecretString("Gr4v1ty-Wells");
    f.press({f.button(LoginAction::SwitchAccount), f.button(LoginAction::TermsRegister),
             f.button(LoginAction::TermsCancel)});
    EXPECT_EQ(f.kinds(), Kinds{});
    EXPECT_FALSE(f.form().loading);

    // The code submit, refused for its empty cells, ends the run before the Back press is seen.
    f.spawn_code("______");
    // The order matters: the test relies on the code button being visited before the Back button,
    // and spawns them that way round. Both are pressed in the same frame, so a Back press that was
    // handled would show as a "Cancel" request and a pending EmailInput.
    const Entity code = f.button(LoginAction::SubmitCode);
    const Entity back = f.button(LoginAction::Back);
    f.press({code, back});
    EXPECT_EQ(f.kinds(), Kinds{});
    EXPECT_EQ(f.next_state(), std::nullopt);
}

TEST(EnterSubmit, by_state_and_focused_field) {
    enum class Focus { None, Email, Password, Confirm, Code, Button };
    struct Case {
        LoginState state;
        Focus focus;
        Kinds sent;
    };
    // The accepted fields differ by state. The email form takes Enter from any of its text fields,
    // the code form from the code boxes alone, and the reset form from code or password but not
    // email. LoggedIn ignores Enter even with a field focused.
    const std::vector<Case> cases{
        {LoginState::EmailInput, Focus::Email, {"Login"}},
        {LoginState::EmailInput, Focus::Password, {"Login"}},
        {LoginState::EmailInput, Focus::Confirm, {"Login"}},
        {LoginState::EmailInput, Focus::None, {}},
        {LoginState::EmailInput, Focus::Button, {}},
        {LoginState::AwaitingCode, Focus::Code, {"SubmitLoginCode"}},
        {LoginState::AwaitingCode, Focus::Password, {}},
        {LoginState::CreatePassword, Focus::Confirm, {"CompleteRegistration"}},
        {LoginState::CreatePassword, Focus::Code, {}},
        {LoginState::ResetPassword, Focus::Password, {"ResetPassword"}},
        {LoginState::ResetPassword, Focus::Code, {"ResetPassword"}},
        {LoginState::ResetPassword, Focus::Email, {}},
        {LoginState::LoggedIn, Focus::Email, {}},
        {LoginState::LoggedIn, Focus::Code, {}},
    };
    for (const Case& c : cases) {
        // The focus is printed as its number in the enum, so "focus 4" in a failure message means
        // Code.
        SCOPED_TRACE(std::string(state_name(c.state)) + " focus " + std::to_string(static_cast<int>(c.focus)));
        FlowApp f;
        f.set_state(c.state);
        f.sign_in_form("player@gmail.com", "Gr4v1ty-Wells");
        f.form().password_confirm = base::SecretString("Gr4v1ty-Wells");
        f.form().registration_ticket = base::SecretString("ticket-7");
        // All the fields are spawned in every case, including those that the state would not show.
        // The outcome then depends on the state and the focus marker, not on which entities exist.
        // The text matches the form's email because Enter submits what the input holds.
        const Entity email = f.input("player@gmail.com");
        f.world().insert(email, screen::EmailInput{});
        const Entity password = f.input("");
        f.world().insert(password, PasswordInput{});
        const Entity confirm = f.input("");
        f.world().insert(confirm, PasswordConfirmInput{});
        f.spawn_code("AB3C45");
        // A submit button with focus is the hard case for Focus::Button: its action would send
        // "Login" if pressed, yet Enter on it must send nothing from here.
        const Entity button = f.button(LoginAction::SubmitCredentials);
        switch (c.focus) {
            case Focus::None: break;
            case Focus::Email: f.focus(email); break;
            case Focus::Password: f.focus(password); break;
            case Focus::Confirm: f.focus(confirm); break;
            // A box from the middle of the code, to show that Enter need not come from the first
            // or the last one.
            case Focus::Code: f.focus(f.code_boxes[2]); break;
            case Focus::Button: f.focus(button); break;
        }
        f.send_enter();
        f.app.update();
        EXPECT_EQ(f.kinds(), c.sent);
        EXPECT_EQ(f.form().loading, !c.sent.empty());
    }
}

TEST(EnterSubmit, the_email_input_s_current_text_is_submitted_and_a_released_or_other_key_does_nothing) {
    FlowApp f;
    f.sign_in_form("old@gmail.com", "Gr4v1ty-Wells");
    // The input and the form disagree on purpose, so the request shows which of them was read. The
    // trailing space must survive as well, since the address is passed on as typed and not
    // trimmed.
    const Entity email = f.input("new@gmail.com ");
    f.world().insert(email, screen::EmailInput{});
    f.focus(email);
    f.send_key(KeyboardInput{
        engine::Key::of(NamedKey::Enter), engine::KeyCode::Enter, engine::ButtonState::Released, false, {}});
    f.send_key(
        KeyboardInput{engine::Key::character("a"), engine::KeyCode::KeyA, engine::ButtonState::Pressed, false, {}});
    f.app.update();
    EXPECT_EQ(f.kinds(), Kinds{});
    // The ignored keys must not even copy the input's text into the form. That happens only
    // together with an accepted Enter.
    EXPECT_EQ(f.form().email, "old@gmail.com");

    // The keypad's Enter counts too.
    f.send_key(KeyboardInput{
        engine::Key::of(NamedKey::Enter), engine::KeyCode::NumpadEnter, engine::ButtonState::Pressed, false, {}});
    f.app.update();
    const auto requests = f.sent.take();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::get<request::Login>(requests[0]).email, "new@gmail.com ");
    EXPECT_EQ(f.form().email, "new@gmail.com ");
}

TEST(EnterSubmit, two_enters_of_one_frame_are_handled_in_two_runs) {
    FlowApp f;
    f.set_state(LoginState::AwaitingCode);
    f.spawn_code("AB3C45");
    f.form().email = "player@gmail.com";
    f.set_retrying(true);  // so that the second Enter is not refused as a request in flight
    f.focus(f.code_boxes[5]);
    f.send_enter(2);
    f.app.update();
    EXPECT_EQ(f.kinds(), Kinds{"SubmitLoginCode"});
    // No key is queued for this frame, so the request it produces can only come from the second
    // Enter, left unread by the first run. The third update shows that nothing remains after that.
    f.app.update();
    EXPECT_EQ(f.kinds(), Kinds{"SubmitLoginCode"});
    f.app.update();
    EXPECT_EQ(f.kinds(), Kinds{});
}

TEST(EnterSubmit, enter_on_empty_code_cells_answers_with_the_incomplete_code_box_unlike_the_button) {
    FlowApp f;
    f.set_state(LoginState::AwaitingCode);
    f.spawn_code("______");
    f.form().email = "player@gmail.com";
    f.press(f.button(LoginAction::SubmitCode));
    // The button says nothing about six empty cells. This also makes sure that the box counted
    // below belongs to the Enter press.
    EXPECT_FALSE(f.boxes.wait_for(1, kNoMoreBoxes));

    f.focus(f.code_boxes[0]);
    f.send_enter();
    f.app.update();
    ASSERT_TRUE(f.boxes.wait_for(1));
    EXPECT_EQ(f.boxes.shown()[0].text, tr("code-incomplete"));
    EXPECT_EQ(f.kinds(), Kinds{});
    EXPECT_FALSE(f.form().loading);
}

TEST(ResendLink, sends_the_request_of_the_state_once_the_cooldown_has_passed) {
    struct Case {
        LoginState state;
        bool register_mode;
        Kinds sent;
    };
    const std::vector<Case> cases{
        {LoginState::AwaitingCode, false, {"ResendLoginCode"}},
        {LoginState::AwaitingCode, true, {"Register"}},
        {LoginState::ResetPassword, false, {"RequestPasswordReset"}},
        {LoginState::EmailInput, false, {}},
        {LoginState::CreatePassword, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(state_name(c.state)) + (c.register_mode ? " sign-up" : ""));
        FlowApp f;
        engine::log::Capture log;
        f.set_state(c.state);
        f.form().email = " player@gmail.com";
        f.form().register_mode = c.register_mode;
        // The limit is in seconds of the app's clock, which starts at 0 and moves only when the
        // test advances it. After 59 seconds the link still waits. Two more make 61, which is past
        // 60, and the click counts.
        f.world().resource_mut<ResendCooldown>()->until = 60.0f;
        const Entity link = f.link<ResendCodeLink>();

        f.clock.advance(std::chrono::seconds(59));
        f.press(link);
        EXPECT_EQ(f.kinds(), Kinds{}) << "still waiting";

        f.clock.advance(std::chrono::seconds(2));
        f.press(link);
        // The requests are kept so that their fields can be read below. The leading space in the
        // address has to come through unchanged.
        const auto requests = f.sent.take();
        Kinds kinds;
        for (const auto& r : requests) kinds.push_back(kind(r));
        EXPECT_EQ(kinds, c.sent);
        EXPECT_EQ(f.form().loading, !c.sent.empty());
        EXPECT_EQ(f.form().resend_pending, !c.sent.empty());
        EXPECT_EQ(log.contains(Level::info, "Code resend requested on ulmora"), !c.sent.empty());
        for (const auto& r : requests) {
            // The request type differs by case, so each field is compared only if the type has it.
            // The comparison with c.sent above is what ensures that the right type was sent.
            std::visit(
                [](const auto& v) {
                    if constexpr (requires { v.email; }) {
                        EXPECT_EQ(v.email, " player@gmail.com");
                    }
                    if constexpr (requires { v.host; }) {
                        EXPECT_EQ(v.host, "login.test");
                    }
                },
                r);
        }

        // A second click while the first is in flight does nothing, retry or not.
        f.set_retrying(true);
        // This is where the link differs from the submit buttons and the forgot-password link,
        // which do send again while the connection waits to retry.
        f.press(link);
        EXPECT_EQ(f.kinds(), Kinds{});
    }
}

TEST(ForgotPasswordLink, checks_the_email_and_the_game_client_before_asking_for_a_reset_code) {
    FlowApp f;
    const Entity link = f.link<ForgotPasswordLink>();
    f.press(link);
    EXPECT_EQ(f.form().validation_error, tr("login-email-empty"));
    EXPECT_EQ(f.kinds(), Kinds{});

    f.form().email = "player@gmail.com ";
    {
        // The client counts as running only inside this block, so the same press made after it is
        // allowed.
        GameClientRunning client;
        f.press(link);
    }
    ASSERT_TRUE(f.boxes.wait_for(1));
    EXPECT_EQ(f.kinds(), Kinds{});

    engine::log::Capture log;
    f.press(link);
    // The first press left an error about the empty address. It must be gone by the time a valid
    // request goes out.
    EXPECT_EQ(f.form().validation_error, std::nullopt);
    EXPECT_TRUE(f.form().loading);
    const auto requests = f.sent.take();
    ASSERT_EQ(requests.size(), 1u);
    const auto& reset = std::get<request::RequestPasswordReset>(requests[0]);
    EXPECT_EQ(reset.email, "player@gmail.com ");
    EXPECT_EQ(reset.port, 5100);
    EXPECT_TRUE(log.contains(Level::info, "Password reset requested on ulmora"));

    f.press(link);
    EXPECT_EQ(f.kinds(), Kinds{}) << "loading";
    // The form is still loading here. The retry flag alone turns the refused press into a request
    // that replaces the waiting one.
    f.set_retrying(true);
    f.press(link);
    EXPECT_EQ(f.kinds(), Kinds{"RequestPasswordReset"});
}

// The sign-up overlay open over a filled sign-up form, with its accept checkbox placed as the
// legal texts place it.
struct TermsApp : FlowApp {
    Entity accept;
    TermsApp() {
        // The overlay is built through commands, as a system would build it, so its entities do
        // not exist until the queue is applied. That has to happen before one_button() looks for
        // them.
        engine::CommandQueue queue;
        engine::Commands commands(&world(), &queue);
        spawn_terms_modal(commands, UiTheme{});
        queue.apply(world());
        // Spawned on its own and not as a child of the overlay, so the handle does not depend on
        // how the overlay lays out its contents.
        accept = world().spawn(eui::Node{}, TermsAcceptCheckbox{}, CheckboxState{});
        form().email = "player@gmail.com";
    }
    std::size_t overlays() { return engine::Query<Entity, engine::With<TermsModal>>(world()).count(); }
    // Finds a button by its action, since spawn_terms_modal() hands back no entities. Once the
    // overlay has closed there is no match and the result is null, which press() cannot take, so
    // the button must be looked up while the overlay is open.
    Entity one_button(LoginAction action) {
        for (auto [e, a] : engine::Query<Entity, const LoginAction>(world()))
            if (a == action) return e;
        return Entity::null();
    }
    // Sets the state directly and does not click the checkbox, whose own click handling is not
    // among the systems of this app.
    void tick(bool on) { world().get_mut<CheckboxState>(accept)->checked = on; }
};

TEST(TermsButtons, cancel_closes_the_overlay_and_register_needs_the_ticked_box) {
    TermsApp f;
    // With no request in flight, the unticked box is the one reason left for the register press to
    // be refused.
    f.form().loading = false;
    f.press(f.one_button(LoginAction::TermsRegister));
    EXPECT_EQ(f.overlays(), 1u) << "not ticked";
    EXPECT_EQ(f.kinds(), Kinds{});

    f.press(f.one_button(LoginAction::TermsCancel));
    EXPECT_EQ(f.overlays(), 0u);
    EXPECT_EQ(f.kinds(), Kinds{});
    EXPECT_FALSE(f.form().loading);
    EXPECT_FALSE(f.form().register_mode);
}

TEST(TermsButtons, register_closes_the_overlay_and_starts_the_registration) {
    TermsApp f;
    f.tick(true);
    f.press(f.one_button(LoginAction::TermsRegister));
    EXPECT_EQ(f.overlays(), 0u);
    // The registration request needs only the address here: the form's password was never filled
    // in, and register_mode is set by the press itself.
    EXPECT_TRUE(f.form().register_mode);
    EXPECT_TRUE(f.form().loading);
    const auto requests = f.sent.take();
    ASSERT_EQ(requests.size(), 1u);
    const auto& reg = std::get<request::Register>(requests[0]);
    EXPECT_EQ(reg.email, "player@gmail.com");
    EXPECT_EQ(reg.host, "login.test");
    EXPECT_EQ(reg.port, 5100);
}

TEST(TermsButtons, register_is_ignored_while_a_request_is_in_flight_unless_the_connection_retries) {
    TermsApp f;
    f.tick(true);
    f.form().loading = true;
    f.press(f.one_button(LoginAction::TermsRegister));
    // A press refused for a request in flight leaves the overlay open, so it can be repeated. The
    // failures in the next test close it instead.
    EXPECT_EQ(f.overlays(), 1u);
    EXPECT_EQ(f.kinds(), Kinds{});
    f.set_retrying(true);
    f.press(f.one_button(LoginAction::TermsRegister));
    EXPECT_EQ(f.overlays(), 0u);
    EXPECT_EQ(f.kinds(), Kinds{"Register"});
}

TEST(TermsButtons, an_email_edited_under_the_overlay_or_a_running_client_closes_it_and_sends_nothing) {
    {
        TermsApp f;
        f.tick(true);
        // The address is well formed but its domain is not accepted, a separate failure from the
        // malformed one. It sets the error on the form and also shows a box with its own title.
        f.form().email = "player@mail.ru";
        f.press(f.one_button(LoginAction::TermsRegister));
        EXPECT_EQ(f.overlays(), 0u);
        EXPECT_EQ(f.form().validation_error, tr("login-email-bad-domain"));
        ASSERT_TRUE(f.boxes.wait_for(1));
        EXPECT_EQ(f.boxes.shown()[0].title, tr("login-email-bad-domain-title"));
        EXPECT_EQ(f.kinds(), Kinds{});
        EXPECT_FALSE(f.form().loading);
    }
    {
        TermsApp f;
        f.tick(true);
        {
            GameClientRunning client;
            f.press(f.one_button(LoginAction::TermsRegister));
        }
        EXPECT_EQ(f.overlays(), 0u);
        ASSERT_TRUE(f.boxes.wait_for(1));
        EXPECT_EQ(f.boxes.shown()[0].title, tr("login-blocked-game-running-title"));
        EXPECT_EQ(f.kinds(), Kinds{});
        // The check for a running client comes before the form is switched to sign-up, so a
        // blocked press leaves the mode as it was.
        EXPECT_FALSE(f.form().register_mode);
    }
}

TEST(SubmitLogs, no_secret_reaches_a_log_line) {
    // Created before the app, so that lines logged while the app is being built are captured too.
    engine::log::Capture log;
    FlowApp f;
    f.sign_in_form("player@gmail.com", "Pw-Secret-1a");
    f.press(f.button(LoginAction::SubmitCredentials));

    // Cleared by hand between the steps, because a submit left loading would cause the next one to
    // be ignored, and its log lines would never be written or checked.
    f.form().loading = false;
    f.set_state(LoginState::AwaitingCode);
    f.spawn_code("QZ7QZ7");
    f.press(f.button(LoginAction::SubmitCode));
    f.form().loading = false;
    f.focus(f.code_boxes[0]);
    f.send_enter();
    f.app.update();

    f.world().resource_mut<SessionData>()->refresh_token = base::SecretString("Token-Secret-2b");
    // The Enter submit has just left the form loading, yet the request list below includes
    // "RefreshSession": the form's loading flag does not hold back quick access.
    f.press(f.button(LoginAction::QuickAccess));

    f.form().loading = false;
    f.form().password = f.form().password_confirm = base::SecretString("Pw-Secret-3c");
    f.form().registration_ticket = base::SecretString("Ticket-Secret-4d");
    f.press(f.button(LoginAction::SubmitCreatePassword));

    EXPECT_EQ(f.kinds(),
              (Kinds{"Login", "SubmitLoginCode", "SubmitLoginCode", "RefreshSession", "CompleteRegistration"}));
    // These lines show that the submits were logged and captured. Without them the search below
    // could pass on an empty log.
    EXPECT_TRUE(log.contains(Level::info, "Code submitted"));
    EXPECT_TRUE(log.contains(Level::info, "Code submitted via Enter"));
    EXPECT_TRUE(log.contains(Level::info, "Quick access: sending refresh token"));
    // The passwords, the token and the ticket all contain "Secret", and the code is "QZ7" twice,
    // so the two search words cover them all. A line with just one half of the code would be
    // caught as well.
    for (const auto& line : log.lines())
        for (std::string_view secret : {"Secret", "QZ7"})
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

}  // namespace
}  // namespace tovik::ui::login
