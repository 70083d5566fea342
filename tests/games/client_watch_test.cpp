// Watching the started client until it ends, and what the launcher does with what it left.
#include "tests/games/launch_fixture.hpp"

namespace tovik::games::testing {
namespace {

using engine::log::Level;

const std::string kHandoff = handoff_slot_key(kGameKey);
const std::string kReturn = return_slot_key(kGameKey);

std::optional<LoginState> requested_login_state(LaunchApp& t) {
    return t.world().resource<engine::NextState<LoginState>>()->pending();
}

TEST(ClientWatch, a_running_client_changes_nothing_from_frame_to_frame) {
    LaunchApp t;
    t.install_client();
    t.sign_in();
    t.env.set("TOVIK_STAND_IN_WAIT", "1");
    t.play();
    (void)t.record();  // it is up and holds its mutex
    const auto lines_before = t.log.lines().size();
    auto library_changed = [&] { return t.world().find_slot(engine::type_index<GameLibrary>())->ticks.changed; };
    const auto changed_before = library_changed();
    for (int i = 0; i < 5; ++i) t.app.update();
    const GameEntry& seen = t.world().resource<GameLibrary>()->game_entry(GameId::ulmora());
    EXPECT_TRUE(seen.client_process);
    EXPECT_EQ(seen.status.kind, GameStatus::Kind::Running);
    EXPECT_EQ(t.log.lines().size(), lines_before);
    EXPECT_EQ(library_changed(), changed_before);
    EXPECT_EQ(t.sent_count<core::tray::ShowLauncher>(), 0u);
}

// Nothing but the exit moves: no write, no post. The watch must be asking in every frame while the
// client runs, and see the exit in the first frame after it.
TEST(ClientWatch, an_exit_while_nothing_else_moves_is_seen_in_the_first_frame_after_it) {
    LaunchApp t;
    t.install_client();
    t.sign_in();
    const fs::path go_on = t.root / "go-on";
    t.env.set("TOVIK_STAND_IN_WAIT_FOR", go_on.string().c_str());
    t.play();
    (void)t.record();  // it is up and waits for the file
    for (int i = 0; i < 5; ++i) t.frame();
    ASSERT_NE(t.running_client(), nullptr);
    EXPECT_EQ(t.sent_count<core::tray::ShowLauncher>(), 0u);

    std::ofstream(go_on) << "go";
    // Asked through the watch's own handle, which keeps the answer for the watch: the library is
    // not written, so the next frame has nothing else to wake it.
    auto& held = const_cast<platform::ChildProcess&>(*t.running_client());
    for (int i = 0; i < 1000 && !held.try_wait(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(held.try_wait()) << "the client ended";

    t.frame();
    EXPECT_EQ(t.running_client(), nullptr);
    EXPECT_TRUE(t.logged(Level::info, "ulmora exited (exit code: 0)"));
    EXPECT_EQ(t.sent_count<core::tray::ShowLauncher>(), 1u);
}

// Runs a client that ends by itself as `variable`=`value` tells it, until the watch has seen it go.
void run_client_to_its_end(LaunchApp& t, const char* variable, const char* value) {
    t.install_client();
    t.sign_in(/*persistent=*/true);
    save_session(t.backends(), base::SecretString("token-1"), 42, "Nick");
    t.env.set(variable, value);
    t.play();
    ASSERT_TRUE(t.run_until_client_gone());
}

TEST(ClientWatch, an_ended_client_is_logged_forgotten_its_slot_removed_and_the_launcher_shown) {
    for (const char* code : {"0", "3"}) {
        SCOPED_TRACE(code);
        LaunchApp t;
        run_client_to_its_end(t, "TOVIK_STAND_IN_EXIT", code);
        EXPECT_TRUE(t.logged(Level::info, fmt::format("ulmora exited (exit code: {})", code)));
        EXPECT_EQ(t.entry().status.kind, GameStatus::Kind::Ready);
        EXPECT_FALSE(t.slot_present(kHandoff));
        EXPECT_EQ(t.sent_count<core::tray::ShowLauncher>(), 1u);
        // Nothing left behind: the session stays as it was.
        ASSERT_TRUE(t.session().refresh_token);
        EXPECT_EQ(t.session().refresh_token->view(), "token-1");
        EXPECT_EQ(requested_login_state(t), std::nullopt);
        EXPECT_FALSE(t.world().resource<PendingBanModal>());
        ASSERT_TRUE(load_session(t.backends(), kGameKey));
    }
}

TEST(ClientWatch, a_client_that_a_signal_ended_is_logged_with_the_signal_and_the_session_stays) {
    LaunchApp t;
    run_client_to_its_end(t, "TOVIK_STAND_IN_SIGNAL", "9");
    EXPECT_TRUE(t.logged(Level::info, "ulmora exited (signal: 9)"));
    EXPECT_EQ(t.entry().status.kind, GameStatus::Kind::Ready);
    EXPECT_EQ(t.sent_count<core::tray::ShowLauncher>(), 1u);
    ASSERT_TRUE(t.session().refresh_token);
    EXPECT_EQ(t.session().refresh_token->view(), "token-1");
}

TEST(ClientWatch, a_ban_notice_ends_the_session_here_and_queues_its_overlay_without_a_sign_out) {
    LaunchApp t;
    t.install_client();
    t.sign_in(/*persistent=*/true);
    save_session(t.backends(), base::SecretString("token-1"), 42, "Nick");
    t.env.set("TOVIK_STAND_IN_BAN", "Bb");
    t.env.set("TOVIK_STAND_IN_RETURN_TOKEN", "rotated");  // both left: the notice wins
    t.play();

    ASSERT_TRUE(t.run_until_client_gone());
    t.app.update();  // the queued overlay lands
    EXPECT_TRUE(t.logged(Level::info, "ulmora ended the session — back to login"));
    EXPECT_FALSE(load_session(t.backends(), kGameKey));
    EXPECT_FALSE(t.session().refresh_token);
    EXPECT_FALSE(t.session().nickname);
    EXPECT_FALSE(t.session().player_id);
    EXPECT_FALSE(t.session().status);
    EXPECT_FALSE(t.session().persistent);
    const auto* modal = t.world().resource<PendingBanModal>();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->notice.status, "Bb");
    ASSERT_EQ(modal->notice.penalties.size(), 1u);
    EXPECT_EQ(modal->notice.penalties[0].category, "cheating");
    EXPECT_EQ(t.logouts().size(), 0u);
    EXPECT_TRUE(t.slot_present(kReturn));  // not looked at
    EXPECT_EQ(t.sent_count<core::tray::ShowLauncher>(), 1u);
    EXPECT_EQ(t.world().resource<engine::State<LoginState>>()->get(), LoginState::EmailInput);
}

TEST(ClientWatch, a_returned_session_replaces_the_token_and_is_stored_again_only_when_persisted) {
    for (const bool persistent : {true, false}) {
        SCOPED_TRACE(persistent ? "persisted" : "not persisted");
        LaunchApp t;
        t.install_client();
        t.sign_in(persistent);
        // Through the file, so that the client sees the session it is handed and answers from it.
        t.store->fail(platform::fake::CredentialOp::admit, platform::CredentialErrorKind::no_storage_access,
                      handoff_slot_key(kGameKey));
        t.env.set("TOVIK_STAND_IN_RETURN_TOKEN", "rotated");
        t.play();

        ASSERT_TRUE(t.run_until_client_gone());
        const auto& s = t.session();
        ASSERT_TRUE(s.refresh_token);
        EXPECT_EQ(s.refresh_token->view(), "rotated");
        EXPECT_EQ(s.nickname, "Nick-back");
        EXPECT_EQ(s.player_id, 43);
        EXPECT_EQ(s.status, "player");
        EXPECT_EQ(requested_login_state(t), std::nullopt);
        EXPECT_FALSE(t.slot_present(kReturn));
        const auto stored = load_session(t.backends(), kGameKey);
        if (persistent) {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->refresh_token.view(), "rotated");
            EXPECT_EQ(stored->nickname, "Nick-back");
            EXPECT_EQ(stored->player_id, 43);
        } else {
            EXPECT_FALSE(stored);
        }
    }
}

}  // namespace
}  // namespace tovik::games::testing
