// The connection task in a headless app: answers as events, the retry of an unreachable server,
// Cancel, replacement, the server context; and the sign-out exchange.
#include <gtest/gtest.h>

#include <thread>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "networking/plugin.hpp"
#include "networking/connection_task.hpp"
#include "tests/networking/fixture.hpp"

namespace tovik::networking::testing {
namespace {

namespace server = protocol::server;
using engine::log::Capture;
using engine::log::Level;

// Written by record_answers and read by the tests through answers(), so a test can check both the
// order of answers and whether two came in the same run.
struct Seen {
    std::vector<std::pair<int, AuthNetworkResponse>> answers;  // frame number, answer
    // Raised before the events are read, so the first run is number 1.
    int frame = 0;
};

// Drains every waiting event in one run, so answers delivered together carry the same number.
// Entries are only ever appended, never removed.
void record_answers(engine::EventReader<AuthNetworkResponse> events, engine::ResMut<Seen> seen) {
    ++seen->frame;
    while (const AuthNetworkResponse* e = events.next()) seen->answers.emplace_back(seen->frame, *e);
}

// A test calls start() once, then sends requests and pumps frames itself. The app has no loop of
// its own here, so an answer shows up in answers() only after an app_.update().
class TaskTest : public ::testing::Test {
protected:
    void SetUp() override { install_catalogues(); }

    // The client goes in before the plugin, which keeps a client it finds, so the settings given
    // here are the ones in force. Seen must exist before the first frame because record_answers
    // asks for it.
    void start(ConnectionSettings settings) {
        app_.insert_resource(NetworkClient(std::move(settings)));
        app_.add_plugin(NetworkingPlugin{});
        app_.init_resource<Seen>();
        app_.add_systems(engine::Update, record_answers);
    }
    // This is write access to the resource, which may count as a change to the world. A test about
    // quiet frames has to read the client instead.
    NetworkClient& client() { return *app_.world().resource_mut<NetworkClient>(); }
    const std::vector<std::pair<int, AuthNetworkResponse>>& answers() { return app_.world().resource<Seen>()->answers; }
    // A failed ASSERT leaves only this helper, not the calling test; the test is still marked as
    // failed.
    void send(NetworkRequest r) { ASSERT_TRUE(client().requests.send(std::move(r))); }
    // Runs frames until `count` answers have arrived or the time is up.
    bool frames_until(std::size_t count, std::chrono::milliseconds limit = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        // The count is tested after each update, so answers already waiting are picked up by the
        // first frame. More than `count` answers also end the wait, so tests that need an exact
        // number check it themselves.
        while (std::chrono::steady_clock::now() < deadline) {
            app_.update();
            if (answers().size() >= count) return true;
            // Gives the runtime's thread time to work between frames.
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    template <class T>
    bool is(std::size_t i) {
        // at() throws on a missing index, so a lost answer fails the test and does not read past
        // the end.
        return std::holds_alternative<T>(answers().at(i).second);
    }

    engine::App app_;
};

request::Login login(std::uint16_t port) { return {"a@b.c", base::SecretString("pw"), "127.0.0.1", port}; }

// One Login must yield several Unreachable answers, since each failed attempt reports its own.
// After Cancel the stream of answers must dry up and the flag must go down.
TEST_F(TaskTest, unreachable_server_is_retried_with_the_flag_up_until_cancel) {
    start({"pin", fast_timings()});
    const ClosedPort closed;
    send(login(closed.port()));
    bool saw_flag = false;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (answers().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        app_.update();
        // Latched over all frames: the flag only has to be seen up once, and a single read at the
        // end would depend on the moment it was taken.
        saw_flag = saw_flag || client().retrying->load();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(answers().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(is<answer::Unreachable>(i));
    EXPECT_TRUE(saw_flag);

    send(request::Cancel{});
    // Four retry intervals leave time for Cancel to be taken up and for a running attempt to end.
    // The one update after it collects whatever that attempt still answered.
    std::this_thread::sleep_for(fast_timings().retry * 4);
    app_.update();
    EXPECT_FALSE(client().retrying->load());
    std::size_t after_cancel = answers().size();
    // A retry that had survived Cancel would fall due within these three intervals and add an
    // answer.
    std::this_thread::sleep_for(fast_timings().retry * 3);
    app_.update();
    // The list never shrinks, so "not more than before" here means exactly the same number.
    EXPECT_LE(answers().size(), after_cancel + 0);
    EXPECT_LE(after_cancel, 4u);  // at most the attempt that was running when Cancel came
}

TEST_F(TaskTest, new_request_during_the_wait_replaces_the_pending_one) {
    LoginServer server(Script().hello().expect().send(server::LoginCodeSent{}));
    start(settings_for(server));
    const ClosedPort closed;
    send(login(closed.port()));
    // The first Unreachable marks the start of the wait before the next attempt, which is the
    // moment the new request has to interrupt.
    ASSERT_TRUE(frames_until(1));
    // Register names its own host and port, so it goes to the live server and not to the closed
    // port of the Login.
    send(request::Register{"a@b.c", "127.0.0.1", server.port()});
    ASSERT_TRUE(frames_until(2));
    EXPECT_TRUE(is<answer::RegistrationStep>(1));
    // Longer than the wait that was pending, so a Login still queued would have answered
    // Unreachable by now and made the count three.
    std::this_thread::sleep_for(fast_timings().retry * 3);
    app_.update();
    EXPECT_EQ(answers().size(), 2u);  // the Login was never tried again
    EXPECT_FALSE(client().retrying->load());
}

// The script sends the same LoginCodeSent for each request; the three different answer types come
// from the request that was asked, which is how the order can be checked.
TEST_F(TaskTest, answers_produced_between_frames_arrive_in_one_frame_in_order) {
    LoginServer server(Script().hello().expect().send(server::LoginCodeSent{}));
    start(settings_for(server));
    send(login(server.port()));
    send(request::Register{"a@b.c", "127.0.0.1", server.port()});
    send(request::RequestPasswordReset{"a@b.c", "127.0.0.1", server.port()});
    // Three round trips finish while no frame runs.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // Each round trip leaves two messages at the server, Hello and the request, so three of them
    // make six.
    while (server.received().size() < 6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // The sixth message arriving does not mean its reply has been read, so the client gets a
    // moment to turn it into an answer.
    std::this_thread::sleep_for(600ms);
    // The only frame of this test. All three answers have to come through it.
    app_.update();
    ASSERT_EQ(answers().size(), 3u);
    EXPECT_TRUE(is<answer::EmailStep>(0));
    EXPECT_TRUE(is<answer::RegistrationStep>(1));
    EXPECT_TRUE(is<answer::PasswordResetStep>(2));
    // Answers are stored in order of arrival, so equal frame numbers on the first and last also
    // cover the middle one.
    EXPECT_EQ(answers()[0].first, answers()[2].first);
}

// The dispatch sleeps while nothing moves; an answer made on the runtime's thread, with no write to
// the world around it, must still reach the next frame. The requests go through a read of the
// client, so that nothing but the answers themselves can wake it.
TEST_F(TaskTest, answers_arriving_after_quiet_frames_are_dispatched_without_anything_else_moving) {
    start({"pin", fast_timings()});
    const auto send_quietly = [&](NetworkRequest r) {
        ASSERT_TRUE(app_.world().resource<NetworkClient>()->requests.send(std::move(r)));
    };
    // Lets the changes made by start() settle, so they cannot be what wakes the dispatch later.
    for (int i = 0; i < 3; ++i) app_.update();
    const ClosedPort closed;
    send_quietly(login(closed.port()));
    ASSERT_TRUE(frames_until(1));
    EXPECT_TRUE(is<answer::Unreachable>(0));
    // The retries keep answering while frames run that find nothing between them.
    ASSERT_TRUE(frames_until(3));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(is<answer::Unreachable>(i));
    send_quietly(request::Cancel{});
}

// Shows which requests choose the server for later ones: RefreshSession does not, even when its
// server replies, while Login does, even when its server cannot be reached.
TEST_F(TaskTest, requests_without_a_server_use_the_context_set_by_login_only) {
    LoginServer server(Script().hello().expect().send(server::AuthFailed{{protocol::AuthError::SessionExpired{}}, 0}));
    // Every step waits for the answer it expects, never for a time: the limits are far beyond any
    // load (a busy machine must not turn the round trip into a time-out), and the unreachable
    // Login is not retried within the test, so the answer after it is the code's own.
    ConnectionSettings settings = settings_for(server);
    settings.timings.connect = settings.timings.tls_handshake = settings.timings.round_trip = 60s;
    settings.timings.retry = 600s;
    start(std::move(settings));
    const auto patient = 120s;
    send(request::Cancel{});  // nothing pending: no answer
    send(request::SubmitLoginCode{"a@b.c", base::SecretString("123456"), false});
    // Two requests but one answer: Cancel adds none, so index 0 belongs to the code.
    ASSERT_TRUE(frames_until(1, patient));
    EXPECT_EQ(std::get<answer::Failed>(answers()[0].second).message, text("network-not-connected"));

    // Carries its own address and therefore works without a context. The scripted refusal still
    // counts as a SessionStep.
    send(request::RefreshSession{base::SecretString("tok"), "127.0.0.1", server.port()});
    send(request::ResendLoginCode{"a@b.c"});
    ASSERT_TRUE(frames_until(3, patient));
    EXPECT_TRUE(is<answer::SessionStep>(1));
    // The same failure as before the RefreshSession, so that exchange left no context behind.
    EXPECT_EQ(std::get<answer::Failed>(answers()[2].second).message, text("network-not-connected"));

    // A Login that found the server unreachable still chose it.
    const ClosedPort closed;
    send(login(closed.port()));
    ASSERT_TRUE(frames_until(4, patient));
    EXPECT_TRUE(is<answer::Unreachable>(3));
    send(request::SubmitLoginCode{"a@b.c", base::SecretString("123456"), false});
    ASSERT_TRUE(frames_until(5, patient));
    EXPECT_TRUE(is<answer::Unreachable>(4));  // tried against the context's server
    send(request::Cancel{});
    // Only the RefreshSession reached the live server; neither code was sent there.
    EXPECT_EQ(server.received_names(), (std::vector<std::string>{"Hello", "ResumeSession"}));
}

TEST_F(TaskTest, plugin_keeps_an_existing_client_and_its_runtime) {
    start({"pin", fast_timings()});
    Runtime* before = client().runtime.get();
    engine::App other;
    other.insert_resource(NetworkClient({"pin", fast_timings()}));
    // Taken before the plugin is added, so equality afterwards proves that the plugin replaced
    // neither the client nor its runtime.
    Runtime* existing = other.world().resource<NetworkClient>()->runtime.get();
    other.add_plugin(NetworkingPlugin{});
    EXPECT_EQ(other.world().resource<NetworkClient>()->runtime.get(), existing);
    // Setting up the second app must not disturb the first one's runtime.
    EXPECT_EQ(client().runtime.get(), before);
}

// ---- sign-out ------------------------------------------------------------------------------

struct SignOutResult {
    bool replied = false;
    std::vector<engine::log::CapturedLine> lines;
};

// Runs the exchange directly, without an app or plugin, and returns once it is over. The checks
// common to every sign-out outcome are made here.
SignOutResult sign_out(std::string host, std::uint16_t port, ConnectionSettings settings) {
    auto [tx, rx] = engine::channel<LogoutDone>();
    // Has to exist before the exchange starts, or its log lines would be missed.
    Capture capture;
    std::optional<ServerContext> context;
    auto answer =
        run(handle_network_request(request::Logout{base::SecretString("REFRESH"), host, port, tx}, context, settings));
    // A sign-out gives no answer event; its end is reported only through tx. It also leaves the
    // context empty, although it names a server.
    EXPECT_FALSE(answer);
    EXPECT_FALSE(context);
    SignOutResult r;
    // try_recv does not wait, so the reply must already have been sent when the exchange returned.
    r.replied = rx.try_recv().has_value();
    r.lines = capture.lines();
    return r;
}

// Compares the whole text, not a part of it, and the level as well.
bool has_line(const SignOutResult& r, Level level, const std::string& text) {
    for (const auto& l : r.lines)
        if (l.level == level && l.text == text) return true;
    return false;
}

TEST(SignOut, refused_session_ends_without_sending_logout) {
    install_catalogues();
    LoginServer server(Script().hello().expect().send(server::AuthFailed{{protocol::AuthError::SessionExpired{}}, 0}));
    auto r = sign_out("127.0.0.1", server.port(), settings_for(server));
    EXPECT_TRUE(r.replied);
    // An expired session counts as ended, so the line is the same as after a full logout.
    EXPECT_TRUE(has_line(r, Level::info, "Ulmora: session ended on the server"));
    EXPECT_EQ(server.received_names(), (std::vector<std::string>{"Hello", "ResumeSession"}));
}

TEST(SignOut, accepted_session_is_ended_with_logout_and_the_server_close) {
    install_catalogues();
    // Penalties comes before AuthOk to show that the exchange reads past it. The last expect takes
    // the SignOut, and the close that follows is what confirms the logout.
    LoginServer server(Script()
                           .hello()
                           .expect()
                           .send(server::Penalties{{}})
                           .send(server::AuthOk{1, "n", protocol::PlayerStatus::Normal, base::SecretString("a"),
                                                base::SecretString("b"), 1})
                           .expect()
                           .close());
    auto r = sign_out("127.0.0.1", server.port(), settings_for(server));
    EXPECT_TRUE(r.replied);
    EXPECT_TRUE(has_line(r, Level::info, "Ulmora: session ended on the server"));
    EXPECT_EQ(server.received_names(), (std::vector<std::string>{"Hello", "ResumeSession", "SignOut"}));
    // Index 0 is the Hello, so index 1 is the ResumeSession.
    auto resume = std::get<protocol::client::ResumeSession>(server.received()[1].second);
    EXPECT_EQ(resume.refresh_token.view(), "REFRESH");
}

TEST(SignOut, server_keeping_the_connection_open_ends_in_the_logout_time_out) {
    install_catalogues();
    // The script neither answers the SignOut nor closes, so only the time limit can end the wait.
    // The caller still gets its reply.
    LoginServer server(Script().hello().expect().send(
        server::AuthOk{1, "n", protocol::PlayerStatus::Normal, base::SecretString("a"), base::SecretString("b"), 1}));
    auto r = sign_out("127.0.0.1", server.port(), settings_for(server));
    EXPECT_TRUE(r.replied);
    EXPECT_TRUE(has_line(r, Level::warning, "Ulmora: logout failed: " + text("network-logout-timeout")));
}

TEST(SignOut, unreachable_or_maintenance_server_still_gets_the_reply) {
    install_catalogues();
    const ClosedPort closed;
    auto r = sign_out("127.0.0.1", closed.port(), {"pin", fast_timings()});
    EXPECT_TRUE(r.replied);
    bool warned = false;
    // Only the start of the line is compared, because the rest depends on the connection error.
    for (const auto& l : r.lines)
        warned = warned || (l.level == Level::warning && l.text.rfind("Ulmora: logout failed: ", 0) == 0);
    EXPECT_TRUE(warned);

    // No hello() step here: the script takes the first message and rejects it straight away.
    LoginServer server(Script().expect().send(server::Rejected{{protocol::RejectReason::Maintenance{}}}));
    r = sign_out("127.0.0.1", server.port(), settings_for(server));
    EXPECT_TRUE(r.replied);
    EXPECT_TRUE(has_line(r, Level::warning, "Ulmora: logout failed: servidor em manutenção"));
}

}  // namespace
}  // namespace tovik::networking::testing

namespace tovik::networking::testing {
namespace {

// The plain server as the launcher will meet it: sign-in with an e-mail code, a session check
// with the refresh token, the sign-out, and the maintenance switch.
TEST_F(TaskTest, plain_server_signs_in_resumes_and_ends_the_session) {
    LoginServer server({"--account", "ana@example.com:correct-horse"});
    start(settings_for(server));
    send(request::Login{"ana@example.com", base::SecretString("correct-horse"), "127.0.0.1", server.port()});
    ASSERT_TRUE(frames_until(1));
    EXPECT_TRUE(std::get<answer::EmailStep>(answers()[0].second).ok);
    auto line = server.process().wait_for("code ana@example.com ");
    ASSERT_TRUE(line);
    send(request::SubmitLoginCode{"ana@example.com", base::SecretString(line->substr(line->rfind(' ') + 1)), true});
    ASSERT_TRUE(frames_until(2));
    // This refers into the list of answers. The next frame may append to it and move its elements,
    // so the reference is used up before then.
    const auto& signed_in = std::get<answer::LoggedIn>(answers()[1].second).reply;
    ASSERT_TRUE(signed_in.authenticated);
    ASSERT_TRUE(signed_in.refresh_token);
    EXPECT_EQ(signed_in.nickname, "ana");

    send(request::RefreshSession{*signed_in.refresh_token, "127.0.0.1", server.port()});
    ASSERT_TRUE(frames_until(3));
    const auto& resumed = std::get<answer::SessionStep>(answers()[2].second).reply;
    EXPECT_EQ(resumed.status, SessionStepStatus::Resumed);
    ASSERT_TRUE(resumed.refresh_token);

    auto [tx, rx] = engine::channel<LogoutDone>();
    // Signs out with the token from the resume, not the one from the sign-in.
    send(request::Logout{*resumed.refresh_token, "127.0.0.1", server.port(), tx});
    // No frame runs in this wait: the reply comes straight through the channel.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!rx.try_recv().has_value() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // The token that was just signed out must no longer resume a session.
    send(request::RefreshSession{*resumed.refresh_token, "127.0.0.1", server.port()});
    ASSERT_TRUE(frames_until(4));
    EXPECT_EQ(std::get<answer::SessionStep>(answers()[3].second).reply.status, SessionStepStatus::Expired);
}

TEST(PlainServer, maintenance_switch_refuses_the_hello) {
    install_catalogues();
    LoginServer server({"--maintenance"});
    auto outcome = run(
        request_round_trip(protocol::client::RegisterEmail{"a@b.c"}, "127.0.0.1", server.port(), settings_for(server)));
    // Must stop here on success, because error() may only be read when there is no value.
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), ConnectionError::maintenance());
}

}  // namespace
}  // namespace tovik::networking::testing
