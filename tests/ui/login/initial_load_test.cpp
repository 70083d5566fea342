// The start-up session decision on the in-memory credential store, run as the system it is: on
// entry of the loading state, in an app with the real states.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/session/handoff.hpp"
#include "engine/app/app.hpp"
#include "games/plugin.hpp"
#include "states/states.hpp"
#include "tests/core/session/session_fixture.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/login/initial_load.hpp"

namespace tovik::ui::login {
namespace {

using tovik::testing::kNow;
namespace fs = std::filesystem;

// One session as save() writes it. It also serves as the expected SessionData, without a
// persistent flag because the test demands persistent to be true whenever a session is expected.
struct Stored {
    std::string token;
    std::int32_t player_id;
    std::string nickname;
};

// A session to be written into the return slot as a handoff. With persistent false, start-up drops
// it and whatever was stored stays in use.
struct Returned {
    std::string token;
    std::int32_t player_id;
    std::string nickname;
    bool persistent;
};

// What sits in the logout slot before start-up. Both non-empty kinds end the stored session, but
// only the valid one leads to a ban modal.
enum class Notice { none, unreadable, valid };

constexpr const char* kValidNotice = R"({"status":"Bp","penalties":[]})";

// One row of the table: the first four values after the name describe the store before start-up,
// the rest what must hold after it. An empty optional means nothing is planted, or nothing may be
// found.
struct LoadCase {
    const char* name;
    std::optional<Stored> current;
    std::optional<Stored> legacy;
    std::optional<Returned> returned;
    Notice notice;
    // SessionData afterwards; none: no session.
    std::optional<Stored> expected_session;
    // What the store holds under each key afterwards (token only); none: nothing.
    std::optional<std::string> expected_current_token;
    // Set only where a current session wins and the legacy one is left alone. After a successful
    // migration the legacy key is empty and its token is found under the current key.
    std::optional<std::string> expected_legacy_token;
    bool expected_ban_modal;
    // True only with a valid notice, which leaves the return slot untouched. Without a notice the
    // slot is emptied even when its content is ignored.
    bool return_slot_left;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the struct's raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class InitialLoadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = tovik::testing::make_temp_dir("initial-load");
        ASSERT_FALSE(root.empty());
        // The app's storage and the helpers' backends share store, directories and time, so that
        // start-up reads what save() wrote and token_under() sees what start-up left behind.
        storage.store = store;
        storage.dirs = {root / "config", root / "share"};
        // Time stands still at kNow, the same stamp the tests give their handoffs, so a handoff's
        // age at start-up is zero.
        storage.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); };
        backends.dirs = storage.dirs;
    }
    void TearDown() override { fs::remove_all(root); }

    void save(std::string_view key, const Stored& s) {
        save_session(backends, key, base::SecretString(s.token), s.player_id, s.nickname);
    }
    // Writes raw text into a slot, past save_session, so a test can place a handoff or a malformed
    // notice exactly as it wants it.
    void plant(std::string_view slot, std::string_view text) {
        auto entry = platform::CredentialEntry::open(*store, slot);
        ASSERT_TRUE(entry.has_value());
        ASSERT_TRUE(entry.value().set_text(text).has_value());
    }
    // Reads through backends rather than storage, since start() moves storage away. This way it
    // works before and after the app has run.
    std::optional<std::string> token_under(std::string_view key) {
        auto s = load_session(backends, key);
        if (!s) return std::nullopt;
        return std::string(s->refresh_token.view());
    }

    // Runs the app's first frames: the loading state is entered, then the launcher state.
    engine::App& start() {
        app.add_plugin(engine::StateSupportPlugin()).add_plugin(StatesPlugin());
        // The move empties the fixture's storage, so start() can be called once per test and any
        // change to storage has to come before it.
        app.insert_resource(std::move(storage));
        app.init_resource<SessionData>();
        app.init_resource<GameSessions>();
        // Has to be registered before the update below, because that update runs the entry of the
        // loading state.
        app.add_systems(engine::OnEnter(AppState::Loading), setup_initial_load);
        app.update();
        return app;
    }

    fs::path root;
    // Shared with storage, so the test can still inspect the store, or make it fail, once storage
    // belongs to the app.
    std::shared_ptr<platform::fake::MemoryCredentialStore> store =
        std::make_shared<platform::fake::MemoryCredentialStore>();
    SessionStorage storage;  // handed to the app by start()
    // Dereferences store, so it must stay declared after it: members are initialised in order of
    // declaration.
    SessionBackends backends{
        *store, {}, [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); }};
    engine::App app;
    engine::log::Capture log;
};

// Adds the parameter to the plain fixture, which leaves InitialLoadFixture usable for the TEST_F
// cases further down.
class InitialLoad : public InitialLoadFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(InitialLoad, picks_the_session_and_always_enters_the_launcher_state) {
    const LoadCase& c = GetParam();
    if (c.current) save(kGameKey, *c.current);
    if (c.legacy) save(kLegacyGameKey, *c.legacy);
    if (c.returned) {
        auto text = write_session_handoff(SessionHandoff{base::SecretString(c.returned->token), c.returned->player_id,
                                                         c.returned->nickname, c.returned->persistent, kNow});
        ASSERT_TRUE(text);
        plant("return:ulmora", text->view());
    }
    if (c.notice == Notice::unreadable) plant("logout:ulmora", "{}");
    if (c.notice == Notice::valid) plant("logout:ulmora", kValidNotice);
    log.clear();

    engine::World& world = start().world();

    const SessionData& session = *world.resource<SessionData>();
    if (c.expected_session) {
        ASSERT_TRUE(session.refresh_token);
        EXPECT_EQ(session.refresh_token->view(), c.expected_session->token);
        EXPECT_EQ(session.player_id, c.expected_session->player_id);
        EXPECT_EQ(session.nickname, c.expected_session->nickname);
        // A session taken from the store counts as persistent, and so does an accepted return, as
        // only persistent ones are accepted.
        EXPECT_TRUE(session.persistent);
    } else {
        EXPECT_FALSE(session.refresh_token);
        EXPECT_FALSE(session.nickname);
        EXPECT_FALSE(session.player_id);
        EXPECT_FALSE(session.persistent);
    }
    // Start-up restores token, player id and nickname only. The other fields stay unset and no
    // refresh is under way yet.
    EXPECT_FALSE(session.status);
    EXPECT_FALSE(session.public_id);
    EXPECT_FALSE(session.refreshing);
    EXPECT_FALSE(session.blocked);
    EXPECT_TRUE(world.resource<GameSessions>()->sessions.empty());

    // The store may differ from the session in use: after an accepted return the session holds
    // rt-back while this key still holds rt-current.
    EXPECT_EQ(token_under(kGameKey), c.expected_current_token);
    EXPECT_EQ(token_under(kLegacyGameKey), c.expected_legacy_token);
    EXPECT_EQ(store->has("return:ulmora"), c.return_slot_left);
    // Holds for every case: a notice is taken out of its slot whether or not it could be read.
    EXPECT_FALSE(store->has("logout:ulmora"));

    const auto* ban = world.resource<games::PendingBanModal>();
    ASSERT_EQ(ban != nullptr, c.expected_ban_modal);
    if (ban) {
        EXPECT_EQ(ban->notice, (BanNotice{"Bp", {}}));
    }

    // Requested in the loading state's entry, entered in the next transition step.
    app.update();
    EXPECT_EQ(world.resource<engine::State<AppState>>()->get(), AppState::Launcher);
}

const Stored kCurrent{"rt-current", 42, "Kestrel"};
const Stored kLegacy{"rt-legacy", 7, "Wren"};
// Handed back for the stored player (42), with a newer token and nickname.
const Returned kBackKept{"rt-back", 42, "Heron", true};
// Same player as kBackKept, so the persistent flag alone explains why this one is refused.
const Returned kBackDropped{"rt-temp", 42, "Heron", false};
// The session expected once kBackKept is accepted: token and nickname come from the return, and
// the id 42 matches the stored player.
const Stored kBack{"rt-back", 42, "Heron"};
// Written into the return slot for a player the launcher never handed off.
const Returned kBackForeign{"rt-foreign", 9, "Mallard", true};

// The last case chains two steps: the legacy session of player 7 is first moved to the current
// key, then the return for player 7 matches it. The session ends with rt-back, the current key
// with rt-legacy and the legacy key with nothing. Case names become test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialLoad,
    ::testing::Values(
        LoadCase{"nothing_stored", {}, {}, {}, Notice::none, {}, {}, {}, false, false},
        LoadCase{"current_key_wins_and_legacy_stays",
                 kCurrent,
                 kLegacy,
                 {},
                 Notice::none,
                 kCurrent,
                 "rt-current",
                 "rt-legacy",
                 false,
                 false},
        LoadCase{"legacy_only_is_migrated", {}, kLegacy, {}, Notice::none, kLegacy, "rt-legacy", {}, false, false},
        LoadCase{"valid_notice_ends_the_stored_session_and_keeps_the_return_slot",
                 kCurrent,
                 {},
                 kBackKept,
                 Notice::valid,
                 {},
                 {},
                 {},
                 true,
                 true},
        LoadCase{"unreadable_notice_ends_the_session_without_a_modal",
                 kCurrent,
                 {},
                 {},
                 Notice::unreadable,
                 {},
                 {},
                 {},
                 false,
                 false},
        // Nothing was stored, so nothing of this player was handed off: ignored.
        LoadCase{"persistent_return_without_stored_session", {}, {}, kBackKept, Notice::none, {}, {}, {}, false, false},
        LoadCase{"persistent_return_replaces_the_stored_one_but_not_in_the_store",
                 kCurrent,
                 {},
                 kBackKept,
                 Notice::none,
                 kBack,
                 "rt-current",
                 {},
                 false,
                 false},
        LoadCase{"non_persistent_return_is_dropped",
                 kCurrent,
                 {},
                 kBackDropped,
                 Notice::none,
                 kCurrent,
                 "rt-current",
                 {},
                 false,
                 false},
        LoadCase{"non_persistent_return_alone_leaves_no_session",
                 {},
                 {},
                 kBackDropped,
                 Notice::none,
                 {},
                 {},
                 {},
                 false,
                 false},
        LoadCase{"return_for_another_player_is_ignored",
                 kCurrent,
                 {},
                 kBackForeign,
                 Notice::none,
                 kCurrent,
                 "rt-current",
                 {},
                 false,
                 false},
        LoadCase{"return_after_a_migration_matches_the_legacy_player",
                 {},
                 kLegacy,
                 Returned{"rt-back", 7, "Wren", true},
                 Notice::none,
                 Stored{"rt-back", 7, "Wren"},
                 "rt-legacy",
                 {},
                 false,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InitialLoadFixture, a_migration_is_logged_once) {
    save(kLegacyGameKey, kLegacy);
    // Drops whatever the save above logged, so the count covers start-up alone.
    log.clear();
    start();
    std::size_t migrated = 0;
    for (const auto& line : log.lines())
        if (line.level == engine::log::Level::info && line.text == "Session migrated from ul-mora to ulmora")
            ++migrated;
    EXPECT_EQ(migrated, 1u);
}

// The stored player is 42 and the return names 9, so the ids differ and the stored session stays.
// The warning must carry both numbers.
TEST_F(InitialLoadFixture, a_foreign_return_is_ignored_with_a_warning) {
    save(kGameKey, kCurrent);
    auto text = write_session_handoff(SessionHandoff{base::SecretString("rt-foreign"), 9, "Mallard", true, kNow});
    ASSERT_TRUE(text);
    plant("return:ulmora", text->view());
    log.clear();
    start();
    std::size_t warned = 0;
    for (const auto& line : log.lines())
        if (line.level == engine::log::Level::warning &&
            line.text == "Returned session ignored: its player id 9 is not the one handed off (42)")
            ++warned;
    EXPECT_EQ(warned, 1u);
    EXPECT_FALSE(store->has("return:ulmora")) << "the slot is taken either way";
}

TEST_F(InitialLoadFixture, a_legacy_session_whose_save_fails_is_used_but_kept_under_the_legacy_key) {
    // Must come before writes are made to fail, or there would be no legacy session to migrate.
    save(kLegacyGameKey, kLegacy);
    // Neither the store nor the fallback file takes the new copy.
    store->fail(platform::fake::CredentialOp::write, platform::CredentialErrorKind::platform_failure);
    // Takes away the directory for the fallback file, and has to precede start(), which hands
    // storage to the app.
    storage.dirs.roaming.reset();
    log.clear();
    engine::World& world = start().world();
    // Only the loading entry runs with failing writes; the checks and the second update see a
    // working store.
    store->heal();

    const SessionData& session = *world.resource<SessionData>();
    ASSERT_TRUE(session.refresh_token);
    EXPECT_EQ(session.refresh_token->view(), "rt-legacy");
    EXPECT_TRUE(session.persistent);
    EXPECT_EQ(token_under(kLegacyGameKey), "rt-legacy") << "the only copy stays";
    EXPECT_FALSE(token_under(kGameKey));
    // The message stands for a completed move, so no line may claim it when the new copy was not
    // saved.
    for (const auto& line : log.lines()) EXPECT_NE(line.text, "Session migrated from ul-mora to ulmora");
    // A failed save must not hold the app in the loading state: the launcher is still entered on
    // the next update.
    app.update();
    EXPECT_EQ(world.resource<engine::State<AppState>>()->get(), AppState::Launcher);
}

}  // namespace
}  // namespace tovik::ui::login
