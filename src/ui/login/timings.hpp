#pragma once
// The login screen's waits and periods in one record, so tests can shorten them. The defaults are
// the production values; all are seconds on the frame clock.
namespace tovik::ui::login {

struct LoginTimings {
    float resend_cooldown = 60.0f;      // between two requests for a new e-mail code
    float code_validity = 300.0f;       // the code countdown's value when a new code is sent
    float loading_dot_period = 0.3f;    // one step of the busy buttons' dot animation
};

}  // namespace tovik::ui::login
