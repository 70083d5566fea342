// The login screen's resources: their defaults, and that no secret is left in the memory of the
// form after it is released.
#include <gtest/gtest.h>

#include "tests/support/raw_slot.hpp"
#include "ui/login/resources.hpp"

namespace tovik::ui::login {
namespace {

using tovik::testing::RawSlot;

// The form lives in a slot whose bytes can still be searched after its destructor has run. Calling
// the destructor by hand ends the form's life but frees no memory, so the later searches look at
// the place where the secrets stood.
TEST(LoginFormData, release_wipes_both_passwords_and_the_ticket) {
    RawSlot<LoginFormData> slot;
    LoginFormData* form = slot.make();
    form->password = base::SecretString("pw-A1b2");
    form->password_confirm = base::SecretString("pw-C3d4");
    form->registration_ticket = base::SecretString("tk-E5f6");
    // Without this check the three searches after the destructor would also pass if the texts had
    // never been found in the slot at all.
    ASSERT_TRUE(slot.holds("pw-A1b2") && slot.holds("pw-C3d4") && slot.holds("tk-E5f6"));
    form->~LoginFormData();
    EXPECT_FALSE(slot.holds("pw-A1b2"));
    EXPECT_FALSE(slot.holds("pw-C3d4"));
    EXPECT_FALSE(slot.holds("tk-E5f6"));
}

TEST(LoginResources, start_at_their_defaults) {
    const LoginFormData form;
    EXPECT_TRUE(form.email.empty() && form.password.empty() && form.password_confirm.empty());
    EXPECT_FALSE(form.validation_error || form.registration_ticket || form.loading || form.keep_login ||
                 form.register_mode || form.error_on_password || form.resend_pending);
    const ResendCooldown cooldown;
    EXPECT_EQ(cooldown.until, 0.0f);
    EXPECT_FALSE(cooldown.restart);
    const TermsScrollbarDragState drag;
    EXPECT_FALSE(drag.dragging);
    // Pins the numeric values, so a new enumerator that shifts either action fails here.
    EXPECT_EQ(static_cast<int>(LoginAction::SwitchAccount), 4);
    EXPECT_EQ(static_cast<int>(LoginAction::SubmitResetPassword), 8);
}

}  // namespace
}  // namespace tovik::ui::login
