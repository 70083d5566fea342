// The login screen's resources: defaults, SessionData's clear, and that no secret is left in the
// memory of a resource after it is cleared, replaced or released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "ui/login/resources.hpp"

namespace tovik::ui::login {
namespace {

// Short secrets live inside the object (small-string buffer), so the object's own bytes show
// whether they were wiped.
constexpr std::string_view kToken = "rt-9f3K2x";

template <class T>
struct RawSlot {
    alignas(T) unsigned char bytes[sizeof(T)];
    T* make() { return ::new (static_cast<void*>(bytes)) T(); }
    bool holds(std::string_view secret) const {
        return std::search(std::begin(bytes), std::end(bytes), secret.begin(), secret.end()) != std::end(bytes);
    }
};

SessionData full_session() {
    SessionData s;
    s.refresh_token = base::SecretString(kToken);
    s.nickname = "Ana";
    s.status = "Ad";
    s.player_id = -4;
    s.public_id = 77;
    s.refreshing = s.persistent = s.blocked = true;
    return s;
}

bool is_default(const SessionData& s) {
    return !s.refresh_token && !s.nickname && !s.status && !s.player_id && !s.public_id && !s.refreshing &&
           !s.persistent && !s.blocked;
}

TEST(SessionData, clear_empties_every_field_and_leaves_no_token_bytes_behind) {
    RawSlot<SessionData> slot;
    SessionData* s = slot.make();
    *s = full_session();
    ASSERT_TRUE(slot.holds(kToken));
    s->clear();
    EXPECT_TRUE(is_default(*s));
    EXPECT_FALSE(slot.holds(kToken));
    s->clear();  // a second clear, without a token, changes nothing
    EXPECT_TRUE(is_default(*s));
    s->~SessionData();
}

TEST(SessionData, replacing_or_releasing_the_token_wipes_the_old_one) {
    RawSlot<SessionData> slot;
    SessionData* s = slot.make();
    s->refresh_token = base::SecretString(kToken);
    s->refresh_token = base::SecretString("rt-other");
    EXPECT_FALSE(slot.holds(kToken));
    EXPECT_EQ(s->refresh_token->view(), "rt-other");
    s->~SessionData();
    EXPECT_FALSE(slot.holds("rt-other"));
}

TEST(GameSessions, counts_only_entries_with_a_token_and_clear_wipes_them) {
    GameSessions sessions;
    EXPECT_FALSE(sessions.any_refresh_token());
    sessions.sessions[games::GameId::ulmora()].nickname = "Ana";
    EXPECT_FALSE(sessions.any_refresh_token());
    sessions.sessions[games::GameId::ulmora()].refresh_token = base::SecretString(kToken);
    EXPECT_TRUE(sessions.any_refresh_token());
    sessions.clear();
    EXPECT_TRUE(sessions.sessions.empty());
    EXPECT_FALSE(sessions.any_refresh_token());
}

TEST(LoginFormData, release_wipes_both_passwords_and_the_ticket) {
    RawSlot<LoginFormData> slot;
    LoginFormData* form = slot.make();
    form->password = base::SecretString("pw-A1b2");
    form->password_confirm = base::SecretString("pw-C3d4");
    form->registration_ticket = base::SecretString("tk-E5f6");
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
    EXPECT_TRUE(is_default(SessionData{}));
    const ResendCooldown cooldown;
    EXPECT_EQ(cooldown.until, 0.0f);
    EXPECT_FALSE(cooldown.restart);
    const TermsScrollbarDragState drag;
    EXPECT_FALSE(drag.dragging);
    EXPECT_EQ(static_cast<int>(LoginAction::SwitchAccount), 4);
    EXPECT_EQ(static_cast<int>(LoginAction::SubmitResetPassword), 8);
}

}  // namespace
}  // namespace tovik::ui::login
