// The e-mail code's clock under a frame clock the test moves: the resend link's wait and colours,
// the restart after a confirmed resend, and the way back to the e-mail form when the code runs out.
#include "ui/login/code_timer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/login/form_state_fixture.hpp"
#include "ui/login/forms.hpp"

namespace tovik::ui::login {
namespace {

using namespace testing;
using std::chrono::milliseconds;
using std::chrono::seconds;

struct CodeTimer : FormStateApp {
    using FormStateApp::FormStateApp;
    std::string link() { return text(one<ResendCodeText>()); }
    Color link_colour() { return text_colour(one<ResendCodeText>()); }
    std::string countdown() { return text(one<CodeTimerMarker>()); }
};

TEST(CodeTimer, the_resend_link_waits_a_minute_after_entering_either_form_with_a_code) {
    for (LoginState form : {LoginState::AwaitingCode, LoginState::ResetPassword}) {
        SCOPED_TRACE(state_name(form));
        CodeTimer app;
        app.frame(seconds(7));  // the clock does not start at the form
        app.enter(form);
        const Color waiting = app.theme().text_muted;
        const Color ready = app.theme().accent;
        struct Step {
            milliseconds after;  // since the previous step
            const char* link;
            bool is_ready;
        };
        for (const Step& s : {Step{milliseconds(0), "Resend code in 60 s", false},
                              Step{milliseconds(500), "Resend code in 60 s", false},
                              Step{milliseconds(1000), "Resend code in 59 s", false},
                              Step{milliseconds(58000), "Resend code in 1 s", false},
                              Step{milliseconds(1000), "Resend code", true}}) {
            SCOPED_TRACE(s.link);
            if (s.after.count() > 0) app.frame(s.after);
            EXPECT_EQ(app.link(), s.link);
            EXPECT_EQ(app.link_colour(), s.is_ready ? ready : waiting);
        }
    }
}

// The link keeps the text it made until the whole second or the language changes: a pick within a
// second and a second that ends between two frames both show in the frame after.
TEST(CodeTimer, the_resend_link_follows_a_language_picked_during_the_wait_and_each_whole_second) {
    CodeTimer app;
    app.enter(LoginState::AwaitingCode);
    struct Step {
        milliseconds after;  // since the previous step, in frames of 16 ms at most
        std::optional<locale::Language> pick;
        const char* link;
    };
    for (const Step& s : {Step{milliseconds(200), std::nullopt, "Resend code in 60 s"},
                          Step{milliseconds(0), locale::Language::Fr, "Renvoyer le code dans 60\u00a0s"},
                          Step{milliseconds(800), std::nullopt, "Renvoyer le code dans 59\u00a0s"},
                          Step{milliseconds(0), locale::Language::Nl, "Opnieuw sturen over 59 s"},
                          Step{milliseconds(59000), std::nullopt, "Opnieuw sturen"},
                          Step{milliseconds(0), locale::Language::En, "Resend code"}}) {
        SCOPED_TRACE(s.link);
        if (s.pick) {
            app.pick_language(*s.pick);
            // The process-wide language follows a pick after the update step.
            app.frames(2);
        }
        for (milliseconds left = s.after; left.count() > 0; left -= std::min(left, milliseconds(16)))
            app.frame(std::min(left, milliseconds(16)));
        EXPECT_EQ(app.link(), s.link);
    }
}

// Only the clock moves the link: it must still change in the first frame of each of its seconds.
// A wait of 5.5 s puts those half-way between the code countdown's, whose writes would wake it too,
// and frames 17 ms apart put none of them on a frame.
TEST(CodeTimer, with_only_the_clock_moving_the_link_changes_in_the_first_frame_of_each_second) {
    CodeTimer app([](engine::App& a) { a.insert_resource(LoginTimings{5.5f, 300.0f, 0.3f}); });
    app.enter(LoginState::AwaitingCode);
    ASSERT_EQ(app.link(), "Resend code in 5 s");
    struct Change {
        int frame;
        std::string link;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;
    std::string shown = app.link();
    for (int frame = 1; frame <= 210; ++frame) {
        app.frame(milliseconds(17));
        if (app.link() == shown) continue;
        shown = app.link();
        changes.push_back({frame, shown});
    }
    // 89 x 17 ms is the first frame past 1.5 s, 148 past 2.5 s, 206 past 3.5 s.
    EXPECT_EQ(changes, (std::vector<Change>{
                           {89, "Resend code in 4 s"}, {148, "Resend code in 3 s"}, {206, "Resend code in 2 s"}}));
}

TEST(CodeTimer, a_confirmed_resend_restarts_the_wait_and_the_code_countdown_within_the_frame) {
    struct Case {
        LoginTimings timings;
        const char* countdown;
        const char* link;
    };
    for (const Case& c : {Case{LoginTimings{}, "05:00", "Resend code in 60 s"},
                          Case{LoginTimings{5.0f, 20.0f, 0.3f}, "00:20", "Resend code in 5 s"}}) {
        SCOPED_TRACE(c.countdown);
        CodeTimer app([&](engine::App& a) { a.insert_resource(c.timings); });
        app.enter(LoginState::AwaitingCode);
        app.frame(seconds(100));
        ASSERT_EQ(app.countdown(), "03:20");
        ASSERT_EQ(app.link(), "Resend code");

        // As the answer to a resend leaves it.
        app.world().resource_mut<ResendCooldown>()->restart = true;
        app.frame();
        EXPECT_EQ(app.countdown(), c.countdown);
        EXPECT_EQ(app.link(), c.link);
        EXPECT_FALSE(app.world().resource<ResendCooldown>()->restart);
        const auto* timer = app.world().get<CountdownTimer>(app.one<CodeTimerMarker>());
        EXPECT_FALSE(timer->stopped);
        EXPECT_LE(timer->remaining, c.timings.code_validity);
        EXPECT_GT(timer->remaining, c.timings.code_validity - 1.0f);

        app.frame(seconds(2));
        EXPECT_LT(app.world().get<CountdownTimer>(app.one<CodeTimerMarker>())->remaining,
                  c.timings.code_validity - 1.0f)
            << "and it counts down again";
    }
}

TEST(CodeTimer, a_code_that_runs_out_cancels_the_request_and_returns_to_an_empty_email_form) {
    for (LoginState form : {LoginState::AwaitingCode, LoginState::ResetPassword}) {
        SCOPED_TRACE(state_name(form));
        CodeTimer app;
        app.enter(form);
        app.frame();
        LoginFormData& data = app.form();
        data.email = "player@example.com";
        data.password = base::SecretString("kept");
        data.keep_login = true;
        data.register_mode = true;
        data.resend_pending = true;
        data.loading = true;
        data.validation_error = "message";
        app.take_requests();

        app.frame(seconds(299));
        EXPECT_TRUE(app.take_requests().empty()) << "one second is left";
        EXPECT_EQ(app.state(), form);

        // Checked in the frame the Cancel goes out, before the e-mail form's new boxes (empty
        // themselves) are copied over the form data.
        std::vector<std::size_t> sent;
        app.frame(seconds(1));
        for (int i = 0; i < 3 && sent.empty(); ++i) {
            sent = app.take_requests();
            if (sent.empty()) app.frame();
        }
        EXPECT_EQ(sent, std::vector<std::size_t>{kCancelRequest});
        const LoginFormData& expired = app.form();
        EXPECT_EQ(expired.email, "");
        EXPECT_FALSE(expired.keep_login);
        EXPECT_FALSE(expired.loading);
        EXPECT_FALSE(expired.validation_error);
        EXPECT_EQ(expired.password.view(), "kept") << "the rest of the form data is left as it was";
        EXPECT_TRUE(expired.register_mode);
        EXPECT_TRUE(expired.resend_pending);

        app.frames(2);
        EXPECT_TRUE(app.take_requests().empty()) << "exactly one Cancel";
        EXPECT_EQ(app.state(), LoginState::EmailInput);
        EXPECT_TRUE(app.all<CodeTimerMarker>().empty());
        EXPECT_EQ(app.all<screen::EmailInput>().size(), 1u) << "the e-mail form is shown again";
    }
}

// The countdown's write of zero is the only thing that moves in that frame; the way back must follow
// it at once, and only once.
TEST(CodeTimer, a_code_running_out_between_quiet_frames_is_acted_on_once_in_the_frame_it_reaches_zero) {
    CodeTimer app;
    app.enter(LoginState::AwaitingCode);
    app.frame(seconds(298));
    (void)app.take_requests();
    int zero_at = 0;
    std::vector<int> cancels_at;
    for (int frame = 1; frame <= 200 && app.state() == LoginState::AwaitingCode; ++frame) {
        app.frame(milliseconds(17));
        if (zero_at == 0 && app.countdown() == "00:00") zero_at = frame;
        for (std::size_t request : app.take_requests())
            if (request == kCancelRequest) cancels_at.push_back(frame);
    }
    app.frames(3);
    EXPECT_EQ(app.state(), LoginState::EmailInput);
    ASSERT_NE(zero_at, 0);
    // The countdown and the way back are not ordered against each other: the frame after at the latest.
    ASSERT_EQ(cancels_at.size(), 1u);
    EXPECT_GE(cancels_at[0], zero_at);
    EXPECT_LE(cancels_at[0], zero_at + 1);
    EXPECT_TRUE(app.take_requests().empty());
}

}  // namespace
}  // namespace tovik::ui::login
