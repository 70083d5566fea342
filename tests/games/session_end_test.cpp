// Ending the session: the client ended first, the slots and the stored session cleared, one
// sign-out, and the exit once it is answered or the deadline has passed.
#include "tests/games/launch_fixture.hpp"

#include "games/client_guard.hpp"
#include "platform/process_info.hpp"
#include "tests/support/sleeper.hpp"

namespace tovik::games::testing {
namespace {

using engine::log::Level;

const std::string kHandoff = handoff_slot_key(kGameKey);
const std::string kReturn = return_slot_key(kGameKey);
const std::string kLogout = logout_slot_key(kGameKey);

// A launch that is up and waiting to be ended.
void start_waiting_client(LaunchApp& t) {
    t.install_client();
    // Set before play() so that it is in place when the client starts; callers that want a
    // returned token or a ban notice set theirs before calling this helper for the same reason.
    t.env.set("TOVIK_STAND_IN_WAIT", "1");
    t.play();
    ASSERT_TRUE(t.entry().client_process);
    (void)t.record();
}

// Looks at each place a session can survive: the signed-in token, the per-game map, the stored
// copy and the three slots. It does not look at sign-out requests, so it serves the ban case,
// where none is sent, as well as the others.
void expect_session_forgotten(LaunchApp& t) {
    EXPECT_FALSE(t.session().refresh_token);
    EXPECT_TRUE(t.world().resource<session::GameSessions>()->sessions.empty());
    EXPECT_FALSE(load_session(t.backends(), kGameKey));
    for (const std::string& slot : {kHandoff, kReturn, kLogout}) EXPECT_FALSE(t.slot_present(slot)) << slot;
    EXPECT_TRUE(t.logged(Level::info, "Session ended by the player — closing the launcher"));
}

TEST(EndSession, the_launchers_own_client_is_ended_then_the_session_is_signed_out_with_the_window_hidden) {
    LaunchApp t;
    t.sign_in(/*persistent=*/true);
    save_session(t.backends(), base::SecretString("token-1"), 42, "Nick");
    // A different token from the one expected in the sign-out below, so the test can tell which
    // copy was used: "token-1" must be sent and "stored" must merely vanish.
    t.world().resource_mut<session::GameSessions>()->sessions[GameId::ulmora()].refresh_token =
        base::SecretString("stored");
    start_waiting_client(t);
    // Read now, because the entry no longer holds the process once the session has ended.
    const int pid = t.entry().client_process->id();

    t.end_session();

    EXPECT_TRUE(t.logged(Level::info, fmt::format("Closing ulmora (pid {})", pid)));
    EXPECT_FALSE(t.entry().client_process);
    EXPECT_FALSE(game_client_running());
    EXPECT_EQ(t.entry().status.kind, GameStatus::Kind::Ready);
    expect_session_forgotten(t);
    auto logouts = t.logouts();
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].refresh_token.view(), "token-1");
    EXPECT_EQ(logouts[0].host, "login.test");
    EXPECT_EQ(logouts[0].port, 5123);
    EXPECT_FALSE(t.window_visible());
    // Nobody has answered the sign-out yet, so the wait is still recorded and no exit has been
    // requested.
    EXPECT_TRUE(t.world().resource<ExitAfterLogout>());
    EXPECT_FALSE(t.app.exit_requested());
}

TEST(EndSession, a_session_the_client_handed_back_is_the_one_signed_out) {
    LaunchApp t;
    t.sign_in();
    t.env.set("TOVIK_STAND_IN_RETURN_TOKEN", "rotated");
    start_waiting_client(t);

    t.end_session();

    auto logouts = t.logouts();
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].refresh_token.view(), "rotated");
    expect_session_forgotten(t);
}

TEST(EndSession, a_ban_notice_left_by_the_client_means_no_sign_out_and_an_exit_at_once) {
    LaunchApp t;
    t.sign_in();
    t.env.set("TOVIK_STAND_IN_BAN", "Bb");
    // A token is handed back as well, so the absence of a sign-out comes from the ban notice and
    // not from having nothing to sign out.
    t.env.set("TOVIK_STAND_IN_RETURN_TOKEN", "rotated");
    start_waiting_client(t);

    t.end_session();

    EXPECT_EQ(t.logouts().size(), 0u);
    expect_session_forgotten(t);
    EXPECT_TRUE(t.window_visible());
    ASSERT_TRUE(t.app.exit_requested());
    EXPECT_TRUE(t.app.exit_requested()->is_success());
    EXPECT_FALSE(t.world().resource<ExitAfterLogout>());
}

TEST(EndSession, a_client_left_by_an_earlier_launcher_is_ended_by_its_path_and_a_namesake_elsewhere_survives) {
    for (const bool development : {false, true}) {
        SCOPED_TRACE(development ? "development client set" : "installed client");
        LaunchApp t;
        t.install_client();
        // With a development client set, the path the launcher looks for is no longer the one in
        // the game folder, so the left-over process there must be spared.
        if (development) t.entry().dev_client = DevClient{t.root / "dev" / "ulmora-client.exe", t.root / "dev"};
        t.env.set("TOVIK_STAND_IN_WAIT", "1");
        // Spawned by the test instead of play(), so the launcher can find it only by looking at
        // running processes.
        auto left_over = platform::ChildProcess::spawn({t.game_folder / "ulmora-client.exe", {}, t.game_folder, {}});
        ASSERT_TRUE(left_over);
        (void)t.record();
        // Another program of the same name, in another folder.
        fs::create_directories(t.root / "elsewhere");
        const fs::path namesake = t.root / "elsewhere" / "ulmora-client.exe";
        // The test's own executable is copied under the client's file name, giving a process that
        // differs from the left-over one by its folder.
        fs::copy_file(platform::executable_path().value(), namesake);
        auto options = tovik::testing::sleeper_options();
        options.executable = namesake;
        auto other = platform::ChildProcess::spawn(options);
        ASSERT_TRUE(other);

        t.end_session();

        if (development) {
            // An empty try_wait means the process still runs. The test then ends it itself, or the
            // wait() below would not return.
            EXPECT_FALSE(left_over.value().try_wait());
            (void)left_over.value().terminate();
        } else {
            EXPECT_TRUE(t.logged(Level::info, "Closed ulmora-client.exe left running by a previous launcher"));
        }
        const auto ended = left_over.value().wait();
        EXPECT_FALSE(ended.success());
        EXPECT_FALSE(other.value().try_wait());
        (void)other.value().terminate();
        (void)other.value().wait();
        // Never signed in: nothing to sign out, so the exit comes at once.
        EXPECT_TRUE(t.app.exit_requested());
    }
}

TEST(EndSession, the_exit_waits_for_the_sign_out_answer_or_the_deadline_whichever_comes_first) {
    enum class Reply { after_one_second, from_another_thread_after_quiet_frames, never, request_dropped, connection_gone };
    struct Case {
        const char* name;
        Reply reply;
    };
    // Every case shares the first and last steps: no exit in the frame that ends the session, and
    // a successful one after the final update. Only what happens between them differs.
    for (const Case& c :
         {Case{"answered after 1 s", Reply::after_one_second},
          Case{"answered from another thread after quiet frames", Reply::from_another_thread_after_quiet_frames},
          Case{"never answered", Reply::never},
          Case{"request dropped", Reply::request_dropped}, Case{"connection gone", Reply::connection_gone}}) {
        SCOPED_TRACE(c.name);
        LaunchApp t;
        t.sign_in();
        // Done before the session ends, so the sign-out has no receiver; the exit still comes in
        // the next frame and not in this one.
        if (c.reply == Reply::connection_gone) t.requests.reset();

        t.end_session();
        EXPECT_FALSE(t.app.exit_requested());
        std::vector<networking::request::Logout> logouts;
        if (c.reply != Reply::connection_gone) {
            logouts = t.logouts();
            ASSERT_EQ(logouts.size(), 1u);
        }
        // Destroys the request together with its unanswered reply. The clock does not move in this
        // case, so the exit has to come from the dropped reply and not from the deadline.
        if (c.reply == Reply::request_dropped) logouts.clear();

        if (c.reply == Reply::after_one_second) {
            t.clock.advance(500ms);
            t.app.update();
            EXPECT_FALSE(t.app.exit_requested());
            t.clock.advance(500ms);
            ASSERT_TRUE(logouts[0].reply.send(networking::LogoutDone{}));
        }
        if (c.reply == Reply::from_another_thread_after_quiet_frames) {
            for (int i = 0; i < 3; ++i) {
                t.clock.advance(100ms);
                t.app.update();
            }
            EXPECT_FALSE(t.app.exit_requested());
            // Joining makes sure the answer has been sent before the final update runs.
            std::thread([&logouts] { ASSERT_TRUE(logouts[0].reply.send(networking::LogoutDone{})); }).join();
        }
        if (c.reply == Reply::never) {
            // Pins the deadline to the millisecond: at 7999 ms the launcher still waits, and at
            // exactly 8000 ms it exits.
            t.clock.advance(7999ms);
            t.app.update();
            EXPECT_FALSE(t.app.exit_requested());
            t.clock.advance(1ms);
        }
        t.app.update();
        ASSERT_TRUE(t.app.exit_requested());
        EXPECT_TRUE(t.app.exit_requested()->is_success());
    }
}

TEST(EndSession, two_requests_in_one_frame_and_one_more_while_waiting_give_one_sign_out) {
    LaunchApp t;
    t.sign_in();
    t.end_session(/*requests_sent=*/2);
    // Arrives while the first sign-out is still unanswered, and must neither send another nor log
    // the ending again.
    t.end_session();
    EXPECT_EQ(t.logouts().size(), 1u);
    std::size_t ended = 0;
    for (const auto& line : t.log.lines()) ended += line.text == "Session ended by the player — closing the launcher";
    EXPECT_EQ(ended, 1u);
    EXPECT_FALSE(t.app.exit_requested());
}

TEST(EndSession, without_a_token_the_exit_comes_in_the_same_frame_and_the_window_stays) {
    LaunchApp t;
    // A launch still pending must be dropped with the session; nobody is signed in, so there is no
    // token and nothing to wait for.
    t.world().insert_resource(PendingLaunch{});
    t.end_session();
    ASSERT_TRUE(t.app.exit_requested());
    EXPECT_TRUE(t.window_visible());
    EXPECT_EQ(t.logouts().size(), 0u);
    EXPECT_FALSE(t.world().resource<PendingLaunch>());
}

}  // namespace
}  // namespace tovik::games::testing
