// The player's session: its defaults, its reset, and that no token is left in the memory of a
// session after it is reset, replaced or released.
#include <gtest/gtest.h>

#include <string_view>

#include "session/session_data.hpp"
#include "tests/support/raw_slot.hpp"

namespace tovik::session {
namespace {

using tovik::testing::RawSlot;

// Short secrets live inside the object (small-string buffer), so the object's own bytes show
// whether they were wiped.
constexpr std::string_view kToken = "rt-9f3K2x";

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

TEST(SessionData, starts_at_its_defaults) { EXPECT_TRUE(is_default(SessionData{})); }

TEST(SessionData, reset_empties_every_field_and_leaves_no_token_bytes_behind) {
    RawSlot<SessionData> slot;
    SessionData* s = slot.make();
    *s = full_session();
    ASSERT_TRUE(slot.holds(kToken));
    reset_session_data(*s);
    EXPECT_TRUE(is_default(*s));
    EXPECT_FALSE(slot.holds(kToken));
    reset_session_data(*s);  // a second reset, without a token, changes nothing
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

}  // namespace
}  // namespace tovik::session
