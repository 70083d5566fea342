// The form data kept in step with the sign-in forms' widgets, the sign-in/sign-up link and what
// follows the mode and the language, on the real forms in a headless app.
#include "ui/login/form_sync.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/locale/translate.hpp"
#include "platform/fake/recording_message_boxes.hpp"
#include "tests/ui/login/form_state_fixture.hpp"

namespace tovik::ui::login {
namespace {

using namespace testing;
using engine::ui::Display;

// Checks on real forms that box values, checkbox, mode and language reach the form data and the
// texts that depend on them. Each test builds its own app, whose constructor already opens the
// sign-in form; enter() rebuilds the wrapper for another state, and the helpers below query again
// on each call so that they find the new entities. A test changes a widget, the form data or the
// picked language, runs frames and compares both sides. Settling first matters, because newly
// built boxes themselves count as edited and would hide the effect of the test's own change.
struct FormSync : FormStateApp {
    // The frame that builds a form is followed by one in which its boxes got their caps, so the
    // next change seen is the test's own.
    void settle() { frames(2); }
    // Reads the display mode set in the style, so a hidden group is recognised without any layout
    // having run.
    Display password_group() { return world().get<engine::ui::Node>(one<PasswordFieldGroup>())->style.display; }
    std::string title() { return text(one<AuthFormTitle>()); }
    std::string toggle() { return text(one<AuthModeLinkText>()); }
    std::string placeholder() { return world().get<TextInput>(one<screen::EmailInput>())->placeholder; }
};

// Seventy characters lie over the password cap of 64 and under the e-mail cap of 256, so one
// string shows both: the password boxes cut it to 64 and the e-mail box keeps all 70.
TEST(FormSync, password_boxes_take_64_characters_and_the_email_box_keeps_256) {
    const std::string seventy(70, 'k');
    struct Case {
        const char* box;
        LoginState form;
        std::size_t kept;
    };
    for (const Case& c : {Case{"email", LoginState::EmailInput, 70}, Case{"password", LoginState::EmailInput, 64},
                          Case{"new password", LoginState::CreatePassword, 64},
                          Case{"confirmation", LoginState::CreatePassword, 64},
                          Case{"confirmation", LoginState::ResetPassword, 64}}) {
        SCOPED_TRACE(std::string(c.box) + " in state " + std::string(state_name(c.form)));
        FormSync app;
        // The constructor has already entered EmailInput, so only the other forms need a
        // transition.
        if (c.form != LoginState::EmailInput) app.enter(c.form);
        // The caps must be in place before typing starts, or the password boxes would take all 70
        // characters.
        app.settle();
        const std::string box = c.box;
        // "password" and "new password" lead to the same marker; the form that was entered makes
        // the difference.
        const Entity e = box == "email"          ? app.one<screen::EmailInput>()
                         : box == "confirmation" ? app.one<PasswordConfirmInput>()
                                                 : app.one<PasswordInput>();
        // All the key events are handled in one frame, so the cap has to hold within a single
        // batch and not just from frame to frame.
        app.type_keys(e, seventy);
        EXPECT_EQ(app.world().get<TextInput>(e)->text().size(), c.kept);
        // Gives the systems another frame to copy the box's value into the form data before the
        // two lengths are compared.
        app.frame();
        const LoginFormData& form = app.form();
        const std::size_t stored = box == "email"          ? form.email.size()
                                   : box == "confirmation" ? form.password_confirm.view().size()
                                                           : form.password.view().size();
        EXPECT_EQ(stored, c.kept) << "the form data holds what the box holds";
    }
}

TEST(FormSync, typed_values_reach_the_form_data_as_typed_and_a_rebuilt_form_empties_them) {
    FormSync app;
    app.settle();
    app.type_value<screen::EmailInput>("  Player@Example.com ");
    app.type_value<PasswordInput>("hunter22");
    app.frame();
    EXPECT_EQ(app.form().email, "  Player@Example.com ") << "trimming belongs to the checks at submit";
    EXPECT_EQ(app.form().password.view(), "hunter22");

    // The new form has its own password boxes, so these values replace the earlier password, while
    // the e-mail has no box to overwrite it.
    app.enter(LoginState::CreatePassword);
    app.settle();
    app.type_value<PasswordInput>("new-secret-1");
    app.type_value<PasswordConfirmInput>("new-secret-2");
    app.frame();
    EXPECT_EQ(app.form().password.view(), "new-secret-1");
    EXPECT_EQ(app.form().password_confirm.view(), "new-secret-2");
    EXPECT_EQ(app.form().email, "  Player@Example.com ") << "this form has no e-mail box";

    // Written straight into the form data while no checkbox exists; the next sign-in form's
    // unticked box must overwrite it.
    app.form().keep_login = true;
    app.enter(LoginState::EmailInput);
    app.settle();
    EXPECT_EQ(app.form().email, "");
    EXPECT_EQ(app.form().password.view(), "");
    EXPECT_EQ(app.form().password_confirm.view(), "new-secret-2") << "the e-mail form has no confirmation box";
    EXPECT_FALSE(app.form().keep_login) << "the new checkbox starts unticked";
}

TEST(FormSync, ticking_keep_session_warns_once_per_tick_and_unticking_warns_not) {
    // Declared before the app, so it is destroyed after it and is still there while the app shuts
    // down.
    platform::fake::RecordingMessageBoxes boxes;
    FormSync app;
    app.settle();
    const Entity checkbox = app.one<screen::KeepLoginCheckbox>();
    // Changes the checkbox state and runs two frames; the second would reveal a warning repeated
    // while the box merely stays ticked.
    auto tick = [&](bool on) {
        app.world().get_mut<CheckboxState>(checkbox)->checked = on;
        app.frames(2);
        EXPECT_EQ(app.form().keep_login, on);
    };

    tick(true);
    // The count is cumulative over the test. The assertion also guards the access to shown[0]
    // below.
    ASSERT_TRUE(boxes.wait_for(1));
    const auto shown = boxes.shown();
    EXPECT_EQ(shown[0].title, "Attention");
    EXPECT_EQ(shown[0].text,
              "This device will keep a session connected to the account without the need to sign in.");
    EXPECT_EQ(shown[0].style, platform::message_box_style(platform::MessageBoxKind::Information));

    tick(false);
    // Waits 200 ms for a second box that must not come, which also shows that the first tick
    // produced just one.
    EXPECT_FALSE(boxes.wait_for(2, std::chrono::milliseconds(200))) << "unticking shows nothing";
    tick(true);
    EXPECT_TRUE(boxes.wait_for(2)) << "each tick from off to on shows another box";
}

TEST(FormSync, the_mode_link_toggles_once_per_fresh_press_and_never_while_a_request_is_loading) {
    FormSync app;
    app.settle();
    const Entity link = app.one<AuthModeLink>();
    const Entity underline = app.one<AuthModeUnderline>();
    // The underline is compared with the theme's accent colour, the link's own background with
    // transparent.
    const Color accent = app.theme().accent;
    struct Step {
        Interaction pointer;
        bool loading;
        bool sign_up;  // expected after the frame
        const char* why;
    };
    // One app runs through the rows in order, so each row starts from the pointer and mode the
    // previous one left. Only a change to Pressed while nothing is loading toggles: the mode goes
    // to sign-up at the third row, back at the seventh, and to sign-up again at the last. The
    // press made during loading is used up, and ending the loading while the pointer is still down
    // does not revive it.
    const std::vector<Step> steps = {
        {Interaction::None, false, false, "at rest"},
        {Interaction::Hovered, false, false, "hovering only"},
        {Interaction::Pressed, false, true, "a press toggles"},
        {Interaction::Pressed, false, true, "held down: no second toggle"},
        {Interaction::Pressed, false, true, "still held"},
        {Interaction::Hovered, false, true, "released"},
        {Interaction::Pressed, false, false, "a fresh press toggles back"},
        {Interaction::None, false, false, "left"},
        {Interaction::Pressed, true, false, "a press during a request is swallowed"},
        {Interaction::Pressed, false, false, "held after the answer: still nothing"},
        {Interaction::Hovered, false, false, "released"},
        {Interaction::Pressed, false, true, "a fresh press toggles"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        app.form().loading = s.loading;
        // Set again before every frame, so each row shows on its own whether the message was
        // dropped.
        app.form().validation_error = "message";
        app.set_interaction(link, s.pointer);
        // Compared with the expected mode below to tell the rows that toggle from those that do
        // not.
        const bool before = app.form().register_mode;
        app.frame();
        EXPECT_EQ(app.form().register_mode, s.sign_up);
        if (before != s.sign_up)
            EXPECT_FALSE(app.form().validation_error) << "switching the mode drops the message";
        else
            EXPECT_TRUE(app.form().validation_error);
        EXPECT_EQ(app.background(link), kTransparent);
        // The underline follows the pointer alone, so it shows even for the press that is
        // swallowed during loading.
        EXPECT_EQ(app.background(underline), s.pointer == Interaction::None ? kTransparent : accent);
    }
}

TEST(FormSync, the_title_link_text_and_password_group_follow_the_mode_in_the_current_language) {
    FormSync app;
    app.settle();
    struct Case {
        bool sign_up;
        locale::Language language;
        const char* title;
        const char* toggle;
        Display password_group;
    };
    // The app starts in English sign-in mode, and each row then changes either the mode or the
    // language, so both are shown to refresh the texts on their own. The French strings have a
    // no-break space before the question mark, and an ordinary space would not compare equal.
    for (const Case& c : {
             Case{true, locale::Language::En, "Create account", "Already have an account? Sign in", Display::None},
             Case{false, locale::Language::En, "Sign in", "Don't have an account? Sign up", Display::Flex},
             Case{false, locale::Language::Fr, "Se connecter", "Pas encore de compte\u00a0? Inscrivez-vous",
                  Display::Flex},
             Case{true, locale::Language::Fr, "Créer un compte", "Déjà un compte\u00a0? Connectez-vous",
                  Display::None},
         }) {
        SCOPED_TRACE(c.title);
        app.form().register_mode = c.sign_up;
        app.pick_language(c.language);
        // The texts are translated in the process-wide language, which follows a pick after the
        // update step: the frame after a pick shows them in the new one.
        app.frames(2);
        EXPECT_EQ(app.title(), c.title);
        EXPECT_EQ(app.toggle(), c.toggle);
        EXPECT_EQ(app.password_group(), c.password_group);
    }

    // A new sign-in form built while in sign-up mode hides its password group at once.
    app.enter(LoginState::AwaitingCode);
    // The last case left register_mode on, and the check follows without a further frame, so the
    // group must not appear even briefly.
    app.enter(LoginState::EmailInput);
    EXPECT_EQ(app.password_group(), Display::None);
}

// Every `Tr` text is re-translated when the language changes, and the e-mail box's placeholder
// follows the pick itself (the box's change is copied into the form data); either would wake the
// title and the link. Without them, only the language becoming active can.
TEST(FormSync, the_title_and_link_text_follow_a_language_picked_alone) {
    FormSync app;
    app.settle();
    // all() returns a list of its own, so components can be removed while looping over it.
    for (Entity e : app.all<locale::Tr>()) ASSERT_TRUE(app.world().remove<locale::Tr>(e));
    ASSERT_TRUE(app.world().remove<screen::EmailInput>(app.one<screen::EmailInput>()));
    // Lets the effects of the removals pass, so that the pick below is the only change left to
    // react to.
    app.frames(2);
    ASSERT_EQ(app.title(), "Sign in");
    app.pick_language(locale::Language::Fr);
    // Two frames, because the texts use the process-wide language, which changes only after the
    // update step of the first.
    app.frames(2);
    EXPECT_EQ(app.title(), "Se connecter");
    EXPECT_EQ(app.toggle(), "Pas encore de compte\u00a0? Inscrivez-vous");
}

TEST(FormSync, the_email_placeholder_follows_a_language_picked_in_the_same_frame) {
    FormSync app;
    app.settle();
    EXPECT_EQ(app.placeholder(), "name@example.com");
    app.pick_language(locale::Language::Fr);
    // One frame is enough here, unlike for the title: the pick is applied before the login systems
    // in the same update, and the placeholder follows the pick itself.
    app.frame();
    EXPECT_EQ(app.placeholder(), "nom@exemple.com");
    app.pick_language(locale::Language::Nl);
    app.frame();
    // The language is named explicitly, as the process-wide one may still be the previous pick at
    // this point.
    EXPECT_EQ(app.placeholder(), locale::translate_in(locale::Language::Nl, "login-email-placeholder"));
    // Guards the check above: if the Dutch and French texts were equal, a placeholder that had not
    // changed would pass.
    EXPECT_NE(app.placeholder(), "nom@exemple.com");
}

TEST(FormSync, editing_any_field_of_the_form_removes_the_validation_message) {
    struct Case {
        const char* box;
        LoginState form;
    };
    for (const Case& c : {Case{"email", LoginState::EmailInput}, Case{"password", LoginState::EmailInput},
                          Case{"password", LoginState::ResetPassword},
                          Case{"confirmation", LoginState::CreatePassword}}) {
        SCOPED_TRACE(std::string(c.box) + " in state " + std::string(state_name(c.form)));
        FormSync app;
        if (c.form != LoginState::EmailInput) app.enter(c.form);
        app.settle();
        app.form().validation_error = "login-email-invalid";
        // Two idle frames must leave the message alone, which shows that the later removal comes
        // from the edit.
        app.frames(2);
        ASSERT_TRUE(app.form().validation_error) << "nothing was edited";

        const std::string box = c.box;
        // Exactly one of the three conditions holds for each case, so a single box is edited.
        if (box == "email") app.type_value<screen::EmailInput>("a");
        if (box == "password") app.type_value<PasswordInput>("a");
        if (box == "confirmation") app.type_value<PasswordConfirmInput>("a");
        app.frame();
        EXPECT_FALSE(app.form().validation_error);
    }

    FormSync app;
    app.settle();
    app.form().validation_error = "login-email-invalid";
    // No box is written by the test here; replacing the form is what has to clear the message.
    app.enter(LoginState::ResetPassword);
    app.frame();
    EXPECT_FALSE(app.form().validation_error) << "a rebuilt form's new boxes count as edited";
}

}  // namespace
}  // namespace tovik::ui::login
