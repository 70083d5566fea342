// The submit button's enabled and disabled look on each form, the busy dots of the submit and
// quick-access buttons under a frame clock the test moves, and the submit text put back after a
// request.
#include "ui/login/button_states.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "tests/ui/login/form_state_fixture.hpp"
#include "ui/login/forms.hpp"

namespace tovik::ui::login {
namespace {

using namespace testing;
using std::chrono::milliseconds;

TEST(ButtonStates, the_submit_button_is_disabled_until_the_form_has_what_it_needs) {
    // One form with what is typed into it. An empty code means that no code is entered at all,
    // while six underscores stand for six boxes that are there and empty.
    struct Case {
        LoginState form;
        bool sign_up;
        const char* email;
        const char* password;
        const char* confirmation;
        const char* code;  // "_" for an empty box
        bool disabled;
        const char* why;
    };
    // White space does not count as an e-mail, the no-break space included, and for the code a
    // single digit in any box is enough. The check asks whether something is there, not whether it
    // is complete or right.
    const std::vector<Case> cases = {
        {LoginState::EmailInput, false, "", "secret", "", "", true, "no e-mail"},
        {LoginState::EmailInput, false, " \t\u00a0", "secret", "", "", true, "an e-mail of white space only"},
        {LoginState::EmailInput, false, "a", "", "", "", true, "signing in without a password"},
        {LoginState::EmailInput, false, "a", "x", "", "", false, "the e-mail's form is judged at submit"},
        {LoginState::EmailInput, true, "a", "", "", "", false, "signing up asks for no password here"},
        {LoginState::EmailInput, true, " ", "", "", "", true, "signing up without an e-mail"},
        {LoginState::AwaitingCode, false, "", "", "", "______", true, "every code box empty"},
        {LoginState::AwaitingCode, false, "", "", "", "____7_", false, "one digit in the fifth box"},
        {LoginState::CreatePassword, false, "", "new", "", "", true, "no confirmation"},
        {LoginState::CreatePassword, false, "", "", "new", "", true, "no password"},
        {LoginState::CreatePassword, false, "", "new", "new", "", false, "both typed"},
        {LoginState::ResetPassword, false, "", "new", "", "123456", true, "code and only the new password"},
        {LoginState::ResetPassword, false, "", "new", "new", "______", true, "both passwords, no code"},
        {LoginState::ResetPassword, false, "", "new", "new", "1_____", false, "code and both passwords"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FormStateApp app;
        // The app starts on the e-mail form, so only the other forms have to be entered. The
        // e-mail box is filled on that form alone for the same reason.
        if (c.form != LoginState::EmailInput) app.enter(c.form);
        app.frame();
        app.form().register_mode = c.sign_up;
        if (c.form == LoginState::EmailInput) app.type_value<screen::EmailInput>(c.email);
        app.type_value<PasswordInput>(c.password);
        app.type_value<PasswordConfirmInput>(c.confirmation);
        if (*c.code) app.type_code(c.code);
        // What is typed reaches the form data a frame later, and the button is judged from that
        // data, so one frame would be too few.
        app.frames(2);
        // Under the pointer, so that a disabled button is seen to lose its hover; a change of the
        // form data makes the check run again.
        const Entity submit = app.submit_button();
        app.set_interaction(submit, Interaction::Hovered);
        app.form();
        app.frame();
        EXPECT_EQ(app.background(submit), c.disabled ? app.theme().accent_disabled : app.theme().accent);
        // A disabled button has to lose its hover, while an enabled one must keep it: the check
        // may not reset the pointer state in both cases.
        EXPECT_EQ(*app.world().get<Interaction>(submit), c.disabled ? Interaction::None : Interaction::Hovered);
    }
}

TEST(ButtonStates, deleting_the_only_digit_disables_the_code_form_again) {
    FormStateApp app;
    app.enter(LoginState::AwaitingCode);
    const Entity submit = app.submit_button();
    // Goes from empty to one digit and back on the same button, to show that the check follows a
    // deletion as well as an entry.
    for (const char* code : {"______", "____7_", "______"}) {
        SCOPED_TRACE(code);
        app.type_code(code);
        app.frame();
        // Made a std::string first, because comparing the two char pointers directly would compare
        // addresses and not the text.
        const bool empty = std::string(code) == "______";
        EXPECT_EQ(app.background(submit), empty ? app.theme().accent_disabled : app.theme().accent);
    }
}

TEST(ButtonStates, while_loading_the_submit_text_cycles_dots_every_period_and_then_comes_back) {
    FormStateApp app;
    app.frame();
    app.type_value<screen::EmailInput>("player@example.com");
    app.type_value<PasswordInput>("secret");
    app.frame();
    const Entity submit = app.submit_button();
    const Entity label = app.one<SubmitButtonText>();
    // The arrow is the e-mail form's idle label. It is checked first so that its return after the
    // request means something.
    ASSERT_EQ(app.text(label), "\u2192");

    app.form().loading = true;
    // The times add up within a period: 16 + 200 = 216 keeps one dot, 100 more make 316 and give
    // two. Then 299 is not enough, 2 more make 301 and give three, and the next full 300 wraps
    // back to one. After the single step for 1000, 250 + 60 = 310 gives three dots again.
    struct Step {
        int ms;
        const char* shown;
    };
    // 0.3 s a step; the time beyond a step is dropped, so a long frame advances one step only.
    for (const Step& s : {Step{16, "."}, Step{200, "."}, Step{100, ".."}, Step{299, ".."}, Step{2, "..."},
                          Step{300, "."}, Step{1000, ".."}, Step{250, ".."}, Step{60, "..."}}) {
        SCOPED_TRACE(s.ms);
        app.frame(milliseconds(s.ms));
        EXPECT_EQ(app.text(label), s.shown);
        EXPECT_EQ(app.background(submit), app.theme().accent_disabled);
        EXPECT_EQ(app.background(app.back_button), app.theme().accent_disabled)
            << "every button with an action is painted";
    }

    app.form().loading = false;
    // A single frame has to bring back both the label and the colour, although the animation was
    // in the middle of a period.
    app.frame();
    EXPECT_EQ(app.text(label), "\u2192");
    EXPECT_EQ(app.background(submit), app.theme().accent);

    // The animation starts again from its first step.
    app.form().loading = true;
    // The last request ended at three dots, and 16 ms are far less than a period, so a continued
    // animation would still show three.
    app.frame(milliseconds(16));
    EXPECT_EQ(app.text(label), ".");
}

TEST(ButtonStates, dots_started_after_a_long_idle_spell_begin_at_their_first_step) {
    // The dot system sleeps while nothing is loading; the idle time before a request is no step.
    FormStateApp app;
    app.frame();
    const Entity label = app.one<SubmitButtonText>();
    // Five seconds of idle frames. If they counted towards the period, the very first frame of the
    // request would already move on to two dots.
    for (int i = 0; i < 50; ++i) app.frame(milliseconds(100));
    app.form().loading = true;
    app.frame(milliseconds(16));
    EXPECT_EQ(app.text(label), ".");
    // 16 + 250 = 266 ms, still short of the 300; the 34 ms after it reach exactly 300, so the
    // first loading frame's own time is part of the sum.
    app.frame(milliseconds(250));
    EXPECT_EQ(app.text(label), ".");
    app.frame(milliseconds(34));
    EXPECT_EQ(app.text(label), "..") << "one period after the first frame, not a frame later";
}

TEST(ButtonStates, the_frame_a_request_ends_leaves_the_enabled_colour_whatever_the_form_holds) {
    // The dots' reset is ordered after the validity check, so the colour does not depend on which
    // of the two the executor happened to run last.
    FormStateApp app;
    app.frame();
    const Entity submit = app.submit_button();
    ASSERT_EQ(app.background(submit), app.theme().accent_disabled) << "the e-mail box is empty";
    app.form().loading = true;
    app.frames(3);
    app.form().loading = false;
    app.frame();
    // The e-mail box is still empty, so the validity check alone would give the disabled colour.
    // The enabled one stands because the reset runs last.
    EXPECT_EQ(app.background(submit), app.theme().accent);
}

// Every write wakes the layout or the drawing (and an Interaction write every pointer handler), so
// each step writes the buttons' colour, their pointer state and the dots only when they change.
TEST(ButtonStates, the_buttons_are_written_only_when_their_look_changes) {
    FormStateApp app;
    app.frame();
    app.type_value<screen::EmailInput>("player@example.com");
    app.type_value<PasswordInput>("secret");
    app.frames(2);
    const Entity submit = app.submit_button();
    // The button is hovered from the start, so a step that wrongly cleared the pointer state would
    // have something to change and be caught.
    app.set_interaction(submit, Interaction::Hovered);
    app.frame();
    // Gives the latest change in a whole component storage, so a needless write to any entity's
    // colour or pointer state is noticed and not just one to the submit button. A storage that
    // does not exist yet counts as tick 0.
    auto latest = [&](auto* storage) { return storage ? storage->latest_change() : engine::Tick{0}; };
    struct Written {
        engine::Tick colour, pointer, text;
    };
    const Entity label = app.one<SubmitButtonText>();
    // The text is read differently from the other two: only the submit label's own tick is taken,
    // so changes to other texts do not disturb the result. The label has to exist, as the storage
    // is not checked for null.
    auto written = [&] {
        auto& w = app.world();
        const auto* texts = w.find_storage<engine::ui::Text>();
        return Written{latest(w.find_storage<engine::ui::BackgroundColor>()), latest(w.find_storage<Interaction>()),
                       texts->ticks()[texts->dense_index(label)].changed};
    };
    struct Step {
        // The three flags say whether the step must write that component. Both directions are
        // tested: a missing write fails just like a needless one.
        const char* name;
        std::function<void()> act;
        bool colour, pointer, text;
    };
    // The steps build on each other and their order matters: the dot step needs the request
    // started before it, and the last step needs the form already disabled. Starting a request
    // changes the colour but not the pointer state; losing the password changes both.
    const Step steps[] = {
        {"a keystroke that leaves the form enabled",
         [&] {
             app.type_value<PasswordInput>("secret2");
             app.frame();
         },
         false, false, false},
        {"a request starts",
         [&] {
             app.form().loading = true;
             app.frame(milliseconds(16));
         },
         true, false, true},
        {"frames within one dot period", [&] { app.frames(5); }, false, false, false},
        {"the next dot", [&] { app.frame(milliseconds(300)); }, false, false, true},
        {"the request ends",
         [&] {
             app.form().loading = false;
             app.frame();
         },
         true, false, true},
        {"idle frames", [&] { app.frames(5); }, false, false, false},
        // The password reaches the form data a frame after the box.
        {"the form loses its password",
         [&] {
             app.type_value<PasswordInput>("");
             app.frames(2);
         },
         true, true, false},
        {"a keystroke that leaves it disabled",
         [&] {
             app.type_value<screen::EmailInput>("player@example.co");
             app.frames(2);
         },
         false, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Done before the ticks are taken, so that the test's own write is not counted as the
        // system's. The hover is needed because only a hovered button has a pointer state to lose.
        if (std::string_view(s.name) == "the form loses its password") app.set_interaction(submit, Interaction::Hovered);
        const Written before = written();
        s.act();
        const Written after = written();
        EXPECT_EQ(after.colour != before.colour, s.colour) << "colour";
        EXPECT_EQ(after.pointer != before.pointer, s.pointer) << "pointer state";
        EXPECT_EQ(after.text != before.text, s.text) << "the submit text";
    }
}

TEST(ButtonStates, a_shorter_dot_period_from_the_timings_is_followed) {
    // The third value is the dot period in seconds. With 0.05 the 10 ms and 50 ms frames pass a
    // period and give two dots, where the usual 0.3 would still show one.
    FormStateApp app([](engine::App& a) { a.insert_resource(LoginTimings{60.0f, 300.0f, 0.05f}); });
    app.frame();
    const Entity label = app.one<SubmitButtonText>();
    app.form().loading = true;
    app.frame(milliseconds(10));
    EXPECT_EQ(app.text(label), ".");
    app.frame(milliseconds(50));
    EXPECT_EQ(app.text(label), "..");
}

TEST(ButtonStates, the_submit_text_comes_back_per_form_in_a_language_picked_during_the_request) {
    struct Case {
        LoginState form;
        locale::Language language;
        const char* text;
    };
    // The e-mail form's arrow is the same in every language, while the other forms have a text of
    // their own, so both the form and the language must be looked up anew.
    for (const Case& c : {Case{LoginState::EmailInput, locale::Language::Fr, "\u2192"},
                          Case{LoginState::AwaitingCode, locale::Language::En, "Sign in"},
                          Case{LoginState::AwaitingCode, locale::Language::Fr, "Se connecter"},
                          Case{LoginState::CreatePassword, locale::Language::Fr, "Créer et se connecter"},
                          Case{LoginState::ResetPassword, locale::Language::Fr, "Enregistrer"}}) {
        SCOPED_TRACE(c.text);
        FormStateApp app;
        if (c.form != LoginState::EmailInput) app.enter(c.form);
        app.frame();
        const Entity label = app.one<SubmitButtonText>();
        app.form().loading = true;
        app.frames(3);
        // Makes sure that the dots really took the label's place. None of the expected texts
        // contains a dot, so this cannot pass on an untouched label.
        ASSERT_NE(app.text(label).find('.'), std::string::npos);

        // The answer and the pick land in the same frame.
        app.form().loading = false;
        // The language changes while the label still shows dots, so a text saved when the request
        // began would come back in the wrong language.
        app.pick_language(c.language);
        app.frame();
        EXPECT_EQ(app.text(label), c.text);
    }
}

// The login app with the quick-access button and name added by hand. Both the text and the session
// get the same nickname, so that the name coming back can be compared with the one before.
struct QuickAccess : FormStateApp {
    Entity button;
    Entity nickname;
    QuickAccess() {
        // The quick-access block's button as the screen builds it: a LoginAction and the name.
        button = world().spawn(engine::ui::Node{}, QuickAccessButton{}, LoginAction::QuickAccess,
                               engine::ui::BackgroundColor{theme().accent});
        nickname = world().spawn(engine::ui::Node{}, QuickAccessNickname{},
                                 engine::ui::Text("Ana", 0, 16, theme().text_on_accent));
        world().resource_mut<SessionData>()->nickname = "Ana";
        // One frame with everything in place, so the tests start from a settled idle look.
        frame();
    }
};

TEST(ButtonStates, the_quick_access_button_shows_dots_while_resuming_and_then_the_nickname) {
    QuickAccess app;
    // Asks for the resource again on every call, so that each write through it is marked as a
    // change and the systems notice it.
    auto session = [&]() -> SessionData& { return *app.world().resource_mut<SessionData>(); };
    // The quick-access dots follow the session's refreshing flag and not the form's loading flag,
    // with the same period as the submit button.
    session().refreshing = true;
    app.frame(milliseconds(16));
    EXPECT_EQ(app.text(app.nickname), ".");
    EXPECT_EQ(app.background(app.button), app.theme().accent_disabled);
    app.frame(milliseconds(300));
    EXPECT_EQ(app.text(app.nickname), "..");

    session().refreshing = false;
    app.frame();
    EXPECT_EQ(app.text(app.nickname), "Ana");
    EXPECT_EQ(app.background(app.button), app.theme().accent);

    // An answer that took the nickname away still ends the busy look.
    session().refreshing = true;
    app.frame();
    session().refreshing = false;
    // The colour and the text are restored separately: the button becomes enabled again even
    // without a nickname, while the label keeps its last dot because there is nothing to write
    // over it.
    session().nickname.reset();
    app.frame();
    EXPECT_EQ(app.background(app.button), app.theme().accent);
    EXPECT_EQ(app.text(app.nickname), ".") << "no nickname to show";
}

}  // namespace
}  // namespace tovik::ui::login
