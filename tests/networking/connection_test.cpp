// The secure connection, the certificate pin, the frames, the hello and the round trip, against
// the loopback login server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/device/device_info.hpp"
#include "engine/log/log.hpp"
#include "networking/connection_task.hpp"
#include "networking/frames.hpp"
#include "tests/networking/fixture.hpp"

namespace tovik::networking::testing {
namespace {

namespace server = protocol::server;
namespace client = protocol::client;
using engine::log::Capture;
using engine::log::Level;
using Kind = ConnectionError::Kind;

// Runs the client's networking coroutines against a login server in a child process and compares
// their results, log lines and recorded messages with the expected ones. A test writes a Script,
// starts a LoginServer with it and goes through read_one, connect_only, hello_with or round_trip,
// which each run one coroutine to its end. The server uses one script section per accepted
// connection and repeats the last, so client calls must come in the order of the sections. The
// catalogues are installed before each test body because errors are compared by their translated
// text. The catalogues and the device slot belong to the whole process and outlive a single test.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { install_catalogues(); }
};

// The error of a result; a result that succeeded reads as an error no case expects.
template <class T>
ConnectionError error_of(const Result<T>& r) {
    return r ? ConnectionError::refused("(succeeded)") : r.error();
}

// Connects and reads one reply with exchange_frame; the server plays its section at once.
Result<protocol::ServerMessage> read_one(LoginServer& server) {
    // The closure is a temporary that lives until this full expression ends, and run returns only
    // once the coroutine is done. That keeps the reference captures valid across each co_await;
    // returning the awaitable from here instead would leave them dangling.
    return run([&]() -> asio::awaitable<Result<protocol::ServerMessage>> {
        auto c = co_await connect_tls("127.0.0.1", server.port(), settings_for(server));
        if (!c) co_return base::unexpected(c.error());
        auto& stream = *c;
        // The result is held while the stream closes, so a failed exchange also closes the
        // connection before its error is returned.
        auto r = co_await exchange_frame(stream);
        co_await stream.close(200ms);
        co_return r;
    }());
}

// Tests only the TCP connection and the TLS handshake: no frame is read or written, so an error
// comes from the address, the connection or the certificate check.
Result<Done> connect_only(std::string host, std::uint16_t port, ConnectionSettings settings) {
    return run([&]() -> asio::awaitable<Result<Done>> {
        auto c = co_await connect_tls(host, port, settings);
        if (!c) co_return base::unexpected(c.error());
        co_await c->close(200ms);
        co_return Done{};
    }());
}

std::vector<std::uint8_t> le32(std::uint32_t n) {
    // Lowest byte first, the order of the length prefix on the wire: 10 becomes 0A 00 00 00. The
    // prefix has four bytes, and each cast keeps the low eight bits.
    return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 24)};
}

// A background chunk whose encoding is exactly `size` bytes (the codec's length fields vary in
// width, so the data length and the announced total are both tried around the estimate).
std::vector<std::uint8_t> message_of_size(std::size_t size) {
    // A search can encode many large candidates, so each size found is kept for the life of the
    // process. A size that was not found is not stored and is searched again.
    static std::map<std::size_t, std::vector<std::uint8_t>> made;
    if (auto it = made.find(size); it != made.end()) return it->second;
    server::LauncherBackgroundChunk chunk{{}, 1, 0, {}};
    // Encoding the chunk with empty data gives the overhead, and the rest is the first guess for
    // the data length. The size must be at least that overhead, or the unsigned subtraction wraps
    // to a huge number.
    const std::size_t estimate = size - protocol::encode_server_message(chunk).size();
    for (std::uint32_t total : {1u, 200u, 70000u, 1u << 24, 0xFFFFFFFFu}) {
        // With an estimate of 65500 this tries lengths 65484 to 65515, so the five totals make at
        // most 160 encodings. The lower end stops at 0 for small estimates, where subtracting 16
        // would wrap.
        for (std::size_t n = estimate > 16 ? estimate - 16 : 0; n < estimate + 16; ++n) {
            chunk.total_len = total;
            // Varied bytes: the codec packs repetitive columns tighter.
            chunk.data.resize(n);
            // The seed is the same for every candidate, so the bytes depend on the length alone
            // and each run gives the same data. The product wraps modulo 2^32, and the top byte is
            // taken because the low bits of such a generator repeat quickly; the first byte is
            // 211.
            std::uint32_t x = 12345;
            for (auto& b : chunk.data) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
            auto bytes = protocol::encode_server_message(chunk);
            if (bytes.size() == size) return made[size] = bytes;
        }
    }
    // This marks the test as failed but does not end it: the caller carries on with an empty
    // payload.
    ADD_FAILURE() << "no chunk encodes to " << size << " bytes";
    return {};
}

// One row of the frame table. The script and the expected result are functions because the table
// is built before any SetUp runs, when the catalogues are not yet installed; texts translated at
// that point would not be the installed ones.
struct FrameCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    std::function<Script()> script;
    std::function<Result<protocol::ServerMessage>()> expected;
};

// Uses WithParamInterface and not TestWithParam, because ConnectionTest already derives from
// ::testing::Test and a second copy of that base would be ambiguous.
class FrameTest : public ConnectionTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTest, reads_the_reply_or_fails_with_the_frame_error) {
    LoginServer server(GetParam().script());
    EXPECT_EQ(read_one(server), GetParam().expected());
}

// Being at namespace scope, it can be called from the captureless lambdas of the table.
const auto sent = [] { return protocol::ServerMessage{server::LoginCodeSent{}}; };

// The cases fix where a lost stream changes its meaning: ending before or inside the length prefix
// reads as the server closing, while ending inside the payload is a failed connection.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTest,
    ::testing::Values(FrameCase{"length_0_is_invalid_without_reading_further",
                                [] { return Script().raw(le32(0)).send(sent()); },
                                [] {
                                    // A valid message follows the zero length, so a client that
                                    // skipped the empty frame and read on would return that
                                    // message and fail the case.
                                    return Result<protocol::ServerMessage>{
                                        base::unexpected(ConnectionError::refused(text("network-invalid-response")))};
                                }},
                      FrameCase{"end_of_stream_after_two_length_bytes_is_server_closed",
                                [] {
                                    // Only half of the four-byte length arrives, so no payload
                                    // size is known yet.
                                    return Script().raw({5, 0}).close();
                                },
                                [] {
                                    return Result<protocol::ServerMessage>{
                                        base::unexpected(ConnectionError::refused(text("network-server-closed")))};
                                }},
                      FrameCase{"close_before_any_reply_is_server_closed", [] { return Script().close(); },
                                [] {
                                    return Result<protocol::ServerMessage>{
                                        base::unexpected(ConnectionError::refused(text("network-server-closed")))};
                                }},
                      FrameCase{"end_of_stream_mid_payload_is_connection_failed",
                                [] {
                                    // The prefix announces 10 bytes and 3 arrive. raw sends the
                                    // bytes as given, so the prefix has to be written by hand
                                    // here.
                                    return Script().raw(le32(10)).raw({1, 2, 3}).close();
                                },
                                [] {
                                    return Result<protocol::ServerMessage>{
                                        base::unexpected(connection_failed_error("unexpected end of file"))};
                                }},
                      FrameCase{"two_messages_in_one_frame_are_invalid",
                                [] {
                                    auto one = protocol::encode_server_message(sent());
                                    auto two = one;
                                    // The payload begins with a complete, valid message, so the
                                    // refusal can only come from the bytes left over after it.
                                    two.insert(two.end(), one.begin(), one.end());
                                    return Script().frame(two);
                                },
                                [] {
                                    return Result<protocol::ServerMessage>{
                                        base::unexpected(ConnectionError::refused(text("network-invalid-response")))};
                                }},
                      FrameCase{"unknown_variant_is_invalid",
                                [] {
                                    return Script().frame({0xFE, 0xFF, 0xFF});
                                },
                                [] {
                                    return Result<protocol::ServerMessage>{
                                        base::unexpected(ConnectionError::refused(text("network-invalid-response")))};
                                }},
                      FrameCase{"reply_followed_by_a_clean_close_is_still_returned",
                                [] { return Script().send(sent()).close(); },
                                [] { return Result<protocol::ServerMessage>{sent()}; }},
                      FrameCase{"server_pongs_are_skipped", [] { return Script().send(server::Pong{3}).send(sent()); },
                                [] { return Result<protocol::ServerMessage>{sent()}; }}),
    [](const auto& info) { return info.param.name; });

TEST_F(ConnectionTest, frame_of_65536_bytes_is_read_and_65537_refused) {
    // The limit is inclusive and counts the payload without its length prefix. The first read_one
    // meets the first section and the second read_one the other, so the two calls must keep this
    // order.
    LoginServer server(Script().frame(message_of_size(65536)).connection().frame(message_of_size(65537)));
    auto largest = read_one(server);
    ASSERT_TRUE(largest.has_value());
    auto* chunk = std::get_if<server::LauncherBackgroundChunk>(&*largest);
    ASSERT_NE(chunk, nullptr);
    // Encoding the decoded chunk again must give the full size, which shows that no data was cut
    // off on the way.
    EXPECT_EQ(protocol::encode_server_message(*chunk).size(), 65536u);
    auto too_long = read_one(server);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), ConnectionError::refused(text("network-invalid-response")));
}

TEST_F(ConnectionTest, each_kick_reason_becomes_its_text) {
    using K = protocol::KickReason;
    // Timeout, RateLimited, ServerShutdown and Banned have a text of their own; the other seven
    // share the closed text. Maintenance as a kick is such a plain refusal, unlike a Rejected with
    // Maintenance, which gives ConnectionError::maintenance().
    const std::vector<std::pair<K, std::string>> cases{
        {K::Timeout, "network-kicked-timeout"},          {K::ProtocolViolation, "network-server-closed"},
        {K::RateLimited, "network-kicked-rate-limited"}, {K::DuplicateLogin, "network-server-closed"},
        {K::ServerShutdown, "network-kicked-shutdown"},  {K::Banned, "network-kicked-banned"},
        {K::SlowConsumer, "network-server-closed"},      {K::Logout, "network-server-closed"},
        {K::AdminKick, "network-server-closed"},         {K::CommBanBypass, "network-server-closed"},
        {K::Maintenance, "network-server-closed"}};
    Script script;
    // Each reason gets its own section because read_one uses up one connection. The loop below
    // walks the same list in the same order, so connection and reason stay paired.
    for (auto& [reason, key] : cases) script.connection().send(server::Kicked{reason});
    LoginServer server(script);
    for (auto& [reason, key] : cases)
        EXPECT_EQ(read_one(server),
                  (Result<protocol::ServerMessage>{base::unexpected(ConnectionError::refused(text(key)))}))
            << static_cast<int>(reason);
}

TEST_F(ConnectionTest, pings_before_the_reply_are_answered_with_their_nonces) {
    // Only the first number of a Ping comes back: Ping{7, 1} is answered by Pong{7}.
    LoginServer server(Script().send(server::Ping{7, 1}).send(server::Ping{9, 2}).send(sent()));
    EXPECT_EQ(read_one(server), Result<protocol::ServerMessage>{sent()});
    // read_one sends no hello, so the pongs are the first messages on record.
    auto got = server.received(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second, protocol::ClientMessage{client::Pong{7}});
    EXPECT_EQ(got[1].second, protocol::ClientMessage{client::Pong{9}});
}

// ---- the pin -------------------------------------------------------------------------------

TEST_F(ConnectionTest, pinned_certificate_is_accepted_in_any_case_of_hex_and_with_blanks) {
    // One section is enough for the three connections below, because the last section repeats.
    LoginServer server(Script().hang());
    std::string upper = server.fingerprint();
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char first.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& pin : {server.fingerprint(), upper, " \t" + server.fingerprint() + "\n"})
        EXPECT_EQ(connect_only("127.0.0.1", server.port(), {pin, fast_timings()}), Result<Done>{Done{}}) << pin;
}

TEST_F(ConnectionTest, expired_certificate_with_the_pin_is_accepted) {
    // The pin is the right one here, so the expiry date must not count against the certificate.
    LoginServer server({"--expired"}, Script().hang());
    EXPECT_EQ(connect_only("127.0.0.1", server.port(), settings_for(server)), Result<Done>{Done{}});
}

TEST_F(ConnectionTest, certificate_signed_by_an_authority_but_not_pinned_is_refused_and_logged) {
    TempDir ca;
    // The script has to leave server.pem and server.key in the folder before the next server
    // starts with them, so a failure ends the test here.
    ASSERT_EQ(std::system(
                  (std::string(TOVIK_SOURCE_DIR "/tools/https-fixture/make-test-ca.sh ") + ca.path().string()).c_str()),
              0);
    LoginServer authority_signed(
        {"--cert", (ca.path() / "server.pem").string(), "--key", (ca.path() / "server.key").string()}, Script().hang());
    // Runs only to supply a well-formed fingerprint that belongs to a different certificate.
    LoginServer other(Script().hang());
    Capture capture;
    auto r = connect_only(" 127.0.0.1 ", authority_signed.port(), {other.fingerprint(), fast_timings()});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Refused);
    EXPECT_TRUE(
        capture.contains(Level::warning, "Server certificate not pinned: sha256=" + authority_signed.fingerprint()));
    EXPECT_TRUE(capture.contains_fragment(
        Level::error, "Ulmora: TLS handshake with 127.0.0.1:" + std::to_string(authority_signed.port()) + " failed: "));
    // The same server passes with its own pin: the pin alone decided.
    EXPECT_EQ(connect_only("127.0.0.1", authority_signed.port(), settings_for(authority_signed)), Result<Done>{Done{}});
}

TEST_F(ConnectionTest, empty_pin_refuses_every_server) {
    LoginServer server(Script().hang());
    // A pin of blanks trims to nothing and leaves an empty list. An empty list must match no
    // certificate, not switch the check off.
    auto r = connect_only("127.0.0.1", server.port(), {"  ", fast_timings()});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Refused);
    EXPECT_TRUE(PinnedServerVerification("").pins.empty());
}

TEST_F(ConnectionTest, verifier_describes_its_fields_in_order_and_never_accepts_any) {
    PinnedServerVerification v("AB");
    EXPECT_FALSE(v.accept_any);
    auto d = v.describe();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(d.rfind("PinnedServerVerification", 0), 0u);
    // The pin given as AB is listed in lower case. If the pins were missing, find would return
    // npos, the largest value, and the comparison would fail.
    EXPECT_LT(d.find("pins: [ab]"), d.find("accept_any: false"));
    EXPECT_LT(d.find("accept_any"), d.find("algorithms"));
}

TEST_F(ConnectionTest, tls_1_2_only_server_is_refused) {
    LoginServer server({"--tls12"}, Script().hang());
    // settings_for passes the server's own fingerprint, so the pin cannot be the cause of the
    // refusal.
    auto r = connect_only("127.0.0.1", server.port(), settings_for(server));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Refused);
}

TEST_F(ConnectionTest, server_that_accepts_tcp_and_never_answers_gives_the_connect_time_out) {
    LoginServer server({"--silent"});
    // A handshake that runs out of time counts as Unreachable with the connect text, while the
    // handshakes that fail outright in the neighbouring tests are Refused.
    EXPECT_EQ(connect_only("127.0.0.1", server.port(), settings_for(server)),
              Result<Done>{base::unexpected(ConnectionError::unreachable(text("network-connect-timeout")))});
}

TEST_F(ConnectionTest, server_closing_mid_handshake_is_refused_with_the_error_line) {
    LoginServer server({"--handshake-abort"});
    Capture capture;
    auto r = connect_only("127.0.0.1", server.port(), settings_for(server));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Refused);
    EXPECT_TRUE(capture.contains_fragment(Level::error, "Ulmora: TLS handshake with 127.0.0.1:"));
}

TEST_F(ConnectionTest, host_and_port_faults_before_and_at_the_tcp_connection) {
    Capture capture;
    // The no-break space is trimmed like the space and the tab, which leaves an empty host, and
    // that means no server is configured. The pin "x" matches nothing but is not reached in this
    // test.
    EXPECT_EQ(connect_only(" \t\u00a0", 1, {"x", fast_timings()}),
              Result<Done>{base::unexpected(ConnectionError::refused(text("network-server-not-configured")))});
    // Only the outer blanks are removed; the inner one makes the address invalid, and the error
    // carries the trimmed host.
    EXPECT_EQ(connect_only(" bad host ", 1, {"x", fast_timings()}),
              Result<Done>{base::unexpected(
                  ConnectionError::refused(text("network-invalid-address", {{"host", std::string("bad host")}})))});
    // Neither address fault may write a log line. The check has to come before the attempt below,
    // which does log to the same capture.
    EXPECT_TRUE(capture.lines().empty());

    // Must live until the attempt is over, since it keeps the port bound and so keeps other
    // programs from listening on it.
    const ClosedPort closed;
    const auto port = closed.port();
    auto r = connect_only("  127.0.0.1 ", port, {"x", fast_timings()});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Unreachable);
    EXPECT_TRUE(capture.contains_fragment(Level::error,
                                          "Ulmora: connection to 127.0.0.1:" + std::to_string(port) + " failed: "));
}

// ---- hello ---------------------------------------------------------------------------------

Result<Done> hello_with(LoginServer& server) {
    return run([&]() -> asio::awaitable<Result<Done>> {
        auto c = co_await connect_tls("127.0.0.1", server.port(), settings_for(server));
        if (!c) co_return base::unexpected(c.error());
        // Returns once the server has answered the hello; an acknowledgement gives Done and a
        // refusal gives the error compared by the caller.
        auto r = co_await send_hello(*c);
        co_await c->close(200ms);
        co_return r;
    }());
}

TEST_F(ConnectionTest, hello_answers_and_refusals) {
    using R = protocol::RejectReason;
    struct Case {
        Script script;
        Result<Done> expected;
    };
    // In each case the server first waits for the client's Hello and then answers. The first case
    // puts a Ping before the acknowledgement, which must be answered without ending the wait.
    std::vector<Case> cases{
        {Script().expect().send(server::Ping{5, 0}).send(server::HelloAck{1, 2}), Done{}},
        {Script().expect().send(server::Rejected{{R::VersionMismatch{5}}}),
         base::unexpected(ConnectionError::refused(text("network-launcher-outdated")))},
        {Script().expect().send(server::Rejected{{R::ServerFull{}}}),
         base::unexpected(ConnectionError::refused(text("network-server-full")))},
        {Script().expect().send(server::Rejected{{R::Maintenance{}}}),
         base::unexpected(ConnectionError::maintenance())},
        {Script().expect().send(sent()),
         base::unexpected(ConnectionError::refused(text("network-unexpected-response")))},
    };
    Script all;
    // Copies a whole case into the combined script as one section. The text already ends in a line
    // break and line adds another, so a blank line follows each case.
    for (auto& c : cases) all.connection().line(c.script.text());
    LoginServer server(all);
    Capture capture;
    // Connection i meets section i, so the cases must run in the order in which they were joined.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(hello_with(server), cases[i].expected) << i;
    // The 4 is the version the client sends in its Hello, checked below, and the 5 is the one
    // carried by VersionMismatch.
    EXPECT_TRUE(capture.contains(Level::warning, "Ulmora: protocol v4 rejected, server is v5"));
    EXPECT_TRUE(capture.contains_fragment(Level::error, "Ulmora: unexpected server message: LoginCodeSent"));

    auto got = server.received();
    // Guards the two indexes below. The first connection alone gives a Hello and a Pong; the later
    // ones come after them in the record.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].second, (protocol::ClientMessage{client::Hello{4, "tovik-launcher/0.1.6"}}));
    EXPECT_EQ(got[1].second, protocol::ClientMessage{client::Pong{5}});
}

// ---- the round trip ------------------------------------------------------------------------

protocol::Penalty penalty(std::string category, std::int64_t created) {
    // Fills in only the category and the creation time in seconds. The time is cast to unsigned,
    // so it must not be negative.
    return protocol::Penalty{std::move(category), std::nullopt, std::nullopt, static_cast<std::uint64_t>(created),
                             std::nullopt};
}

RoundTripOutcome round_trip(LoginServer& server, protocol::ClientMessage message) {
    return run(request_round_trip(std::move(message), "127.0.0.1", server.port(), settings_for(server)));
}

TEST_F(ConnectionTest, round_trip_keeps_the_last_penalties_and_the_hardware_flag) {
    // The messages before AuthFailed are gathered and do not end the wait. The second Penalties
    // replaces the first and is not added to it, and the flag survives the later message.
    LoginServer server(Script()
                           .hello()
                           .expect()
                           .send(server::Penalties{{penalty("first", 0)}})
                           .send(server::HardwareBlocked{})
                           .send(server::Penalties{{penalty("second", 86400)}})
                           .send(server::AuthFailed{{protocol::AuthError::Internal{}}, 0})
                           .close());
    auto r = round_trip(server, client::LoginWithEmail{"a@b.c", base::SecretString("pw")});
    ASSERT_TRUE(r.has_value());
    auto& reply = *r;
    ASSERT_EQ(reply.penalties.size(), 1u);
    EXPECT_EQ(reply.penalties[0].category, "second");
    // 86400 seconds is midnight UTC at the start of 2 January 1970; the expected text is three
    // hours earlier, so the time is shown at UTC-3.
    EXPECT_EQ(reply.penalties[0].created_at, "1970-01-01 21:00");
    EXPECT_TRUE(reply.hardware_blocked);
    // A failed login is still a reply: the round trip succeeds and the caller has to look at the
    // message inside.
    EXPECT_TRUE(std::holds_alternative<server::AuthFailed>(reply.reply));
}

TEST_F(ConnectionTest, maintenance_refusal_in_place_of_the_reply_drops_the_penalties) {
    LoginServer server(Script()
                           .hello()
                           .expect()
                           .send(server::Penalties{{penalty("x", 5)}})
                           .send(server::Rejected{{protocol::RejectReason::Maintenance{}}}));
    // The refusal arrives after the hello has succeeded, and it turns the whole outcome into an
    // error, which has no place for the penalties already received.
    EXPECT_EQ(error_of(round_trip(server, client::RegisterEmail{"a@b.c"})), ConnectionError::maintenance());
}

TEST_F(ConnectionTest, server_that_never_answers_fails_with_the_response_time_out) {
    // The hello is answered, so the wait that runs out is the one for the reply, and the error is
    // Refused, not Unreachable as for a connect time-out.
    LoginServer server(Script().hello().hang());
    EXPECT_EQ(error_of(round_trip(server, client::RegisterEmail{"a@b.c"})),
              ConnectionError::refused(text("network-response-timeout")));
}

TEST_F(ConnectionTest, device_report_goes_only_with_session_requests_and_only_once_collected) {
    // The single section repeats, so each of the three round trips below gets the same answers on
    // a connection of its own.
    LoginServer server(Script().hello().expect().send(sent()));
    // Only what reaches the server is examined here, not the outcomes.
    (void)round_trip(server,
                     client::VerifyLoginCode{"a@b.c", base::SecretString("123456"), true});  // not collected yet
    core::CollectedDevice collected;
    collected.info.os_name = "Linux";
    // The slot is shared by the whole process and nothing here empties it afterwards. The first
    // round trip has to run before this line, and an earlier test that filled the slot would upset
    // it.
    core::store_collected_device(core::device_identity_slot(), collected);
    (void)round_trip(server, client::LoginWithEmail{"a@b.c", base::SecretString("pw")});
    (void)round_trip(server, client::ResumeSession{base::SecretString("token")});

    std::vector<std::pair<int, std::string>> names;
    auto got = server.received();
    for (auto& [conn, m] : got) {
        auto printed = protocol::format_client_message(m);
        // Keeps the message's name by cutting at the first space, brace or parenthesis; with none
        // of them the whole text stays.
        names.emplace_back(conn, printed.substr(0, printed.find_first_of(" {(")));
    }
    // Connection 1 shows that a collected device alone is not enough: LoginWithEmail goes without
    // a report. On connection 2 the report comes after Hello and before ResumeSession.
    EXPECT_EQ(names, (std::vector<std::pair<int, std::string>>{{0, "Hello"},
                                                               {0, "VerifyLoginCode"},
                                                               {1, "Hello"},
                                                               {1, "LoginWithEmail"},
                                                               {2, "Hello"},
                                                               {2, "DeviceReport"},
                                                               {2, "ResumeSession"}}));
    // Connections 0 and 1 record two messages each, so the Hello of connection 2 is at index 4 and
    // its report at 5.
    auto* report = std::get_if<client::DeviceReport>(&got[5].second);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->info.os_name, "Linux");
    // The test sets only os_name, so the language has to arrive as "en" without its help.
    EXPECT_EQ(report->info.language, "en");
    // The password travelled as it was typed.
    EXPECT_EQ(std::get<client::LoginWithEmail>(got[3].second).password.view(), "pw");
}

}  // namespace
}  // namespace tovik::networking::testing
