// The background-image download with its cache, the server-status probe, and the handshake
// against a TLS server we did not write.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdlib>

#include "engine/log/log.hpp"
#include "networking/background.hpp"
#include "networking/status.hpp"
#include "tests/networking/fixture.hpp"

namespace tovik::networking::testing {
namespace {

namespace server = protocol::server;
namespace client = protocol::client;
using engine::log::Capture;
using engine::log::Level;

// Fills the buffer from a linear congruential generator, keeping the top byte of each 32-bit
// state; unsigned overflow simply wraps. The same size and seed give the same bytes on every run,
// and with one seed a shorter picture is the start of a longer one.
std::vector<std::uint8_t> picture(std::size_t size, std::uint32_t seed = 1) {
    std::vector<std::uint8_t> p(size);
    for (auto& b : p) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    return p;
}
// One-shot SHA-256 that writes straight into the array, so Digest must have room for 32 bytes. The
// length reported in len is not used.
Digest digest(const std::vector<std::uint8_t>& bytes) {
    Digest d{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), d.data(), &len, EVP_sha256(), nullptr);
    return d;
}
// The stream is a temporary, so it is flushed and closed before the function returns and the code
// under test can open the file at once. An existing file is replaced; the parent folder must
// already exist, because opening the stream does not create it.
void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// A file that cannot be opened gives an empty vector, so a missing file and an empty one look the
// same to the caller.
std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every message the thread sent, in order, until it closed the channel.
std::vector<BackgroundImageMessage> run_thread(BackgroundImageJob job, engine::Receiver<BackgroundImageMessage>& rx) {
    // The job runs on the calling thread, and nothing reads the channel until it has returned. The
    // loop below then drains what was queued without waiting.
    background_image_thread(std::move(job));
    std::vector<BackgroundImageMessage> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(m.value()));
    return out;
}

// Writes one word per message, each with a space after it, so a single string comparison checks
// kinds, order and count together. Expected strings therefore end in a space, and an empty string
// means that no message was sent.
std::string describe(const std::vector<BackgroundImageMessage>& messages) {
    std::string s;
    for (const auto& m : messages) {
        if (auto* d = std::get_if<background::ImageData>(&m))
            s += "ImageData(" + std::to_string(d->bytes.size()) + ") ";
        if (std::holds_alternative<background::Checked>(m)) s += "Checked ";
        if (auto* n = std::get_if<background::NotChecked>(&m)) s += "NotChecked(" + n->text + ") ";
    }
    return s;
}

// Gives each test its own temporary folder and builds jobs whose cache lies inside it. The
// receiver is kept here while the sender travels inside the job, so a test passes job(...) and
// *rx_ to run_thread together.
class BackgroundTest : public ::testing::Test {
protected:
    void SetUp() override { install_catalogues(); }
    BackgroundImageJob job(std::optional<std::string> host, std::uint16_t port, ConnectionSettings settings) {
        auto [tx, r] = engine::channel<BackgroundImageMessage>();
        // Each job gets a new channel and the previous receiver is dropped, so a second run in the
        // same test reads only its own messages.
        rx_.emplace(std::move(r));
        return BackgroundImageJob{tx, cache(), "ulmora", std::move(host), port, true, std::move(settings)};
    }
    // The cache sits one level below the temporary folder, and that level does not exist at first.
    // Tests that place a cache file themselves must create it; the first download test leaves that
    // to the code under test.
    std::filesystem::path cache() const { return dir_.path() / "cache" / "ulmora-background.img"; }
    TempDir dir_;
    std::optional<engine::Receiver<BackgroundImageMessage>> rx_;
};

// Covers a first run with no cache and a second run that finds the copy left by the first. With
// chunks of 49152 bytes, 100000 bytes arrive as 49152, 49152 and 1696, all in answer to one
// request at offset 0.
TEST_F(BackgroundTest, new_picture_is_fetched_in_one_window_and_cached_through_the_temporary_file) {
    auto bytes = picture(100000);
    write_file(dir_.path() / "served.img", bytes);
    LoginServer server({"--background", (dir_.path() / "served.img").string()});
    auto messages = run_thread(job("127.0.0.1", server.port(), settings_for(server)), *rx_);
    EXPECT_EQ(describe(messages), "ImageData(100000) Checked ");
    EXPECT_EQ(read_file(cache()), bytes);
    // The temporary file next to the cache must be gone once the picture is in place.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "cache" / "ulmora-background.img.part"));
    auto got = server.received();
    ASSERT_EQ(got.size(), 2u);  // Hello, then one request answered by three chunks
    auto request = std::get<client::LauncherBackgroundRequest>(got[1].second);
    EXPECT_EQ(request.offset, 0u);
    EXPECT_FALSE(request.known_sha256);

    // The next start shows the cached copy and learns it is current.
    messages = run_thread(job("127.0.0.1", server.port(), settings_for(server)), *rx_);
    // The text equals that of the first run, but there is only one ImageData although the cache
    // was shown. What tells the runs apart is the digest in the last request, checked below.
    EXPECT_EQ(describe(messages), "ImageData(100000) Checked ");
    auto again = std::get<client::LauncherBackgroundRequest>(server.received().back().second);
    EXPECT_EQ(again.known_sha256, digest(bytes));
}

TEST_F(BackgroundTest, empty_cache_is_no_cache_and_a_blank_host_asks_no_server) {
    std::filesystem::create_directories(cache().parent_path());
    // A cache file of zero bytes must count as absent: no ImageData is sent for it, and the
    // request carries no digest.
    write_file(cache(), {});
    LoginServer server(Script().hello().expect().send(server::LauncherBackgroundUnavailable{}));
    EXPECT_EQ(describe(run_thread(job("127.0.0.1", server.port(), settings_for(server)), *rx_)),
              "NotChecked(ulmora server has no background image) ");
    EXPECT_FALSE(std::get<client::LauncherBackgroundRequest>(server.received()[1].second).known_sha256);

    write_file(cache(), picture(10));
    // Without a host the cached picture is the only message, with neither Checked nor NotChecked
    // after it. Turning check_server off below gives the same result even though a host is set.
    EXPECT_EQ(describe(run_thread(job(std::nullopt, server.port(), settings_for(server)), *rx_)), "ImageData(10) ");
    auto j = job("127.0.0.1", server.port(), settings_for(server));
    j.check_server = false;
    EXPECT_EQ(describe(run_thread(std::move(j), *rx_)), "ImageData(10) ");
    j = job("127.0.0.1", server.port(), settings_for(server));
    // The cache path comes from the job and not from the game id, so the cached picture still
    // appears before the job reports that no server serves this game.
    j.game_id = "other";
    EXPECT_EQ(describe(run_thread(std::move(j), *rx_)),
              "ImageData(10) NotChecked(other: no server serves the background (127.0.0.1:" +
                  std::to_string(server.port()) + ")) ");
}

TEST_F(BackgroundTest, a_cache_over_the_largest_picture_is_no_cache) {
    std::filesystem::create_directories(cache().parent_path());
    // The limit is inclusive: a file of exactly this size is still shown, while one more byte
    // below yields no message at all. No host is given, so port 0 and default settings are enough.
    write_file(cache(), picture(BACKGROUND_MAX_CACHE_BYTES));
    EXPECT_EQ(describe(run_thread(job(std::nullopt, 0, {}), *rx_)),
              "ImageData(" + std::to_string(BACKGROUND_MAX_CACHE_BYTES) + ") ");

    write_file(cache(), picture(BACKGROUND_MAX_CACHE_BYTES + 1));
    EXPECT_EQ(describe(run_thread(job(std::nullopt, 0, {}), *rx_)), "");
    // Nor is its digest offered to the server: a fresh picture is asked for.
    LoginServer server(Script().hello().expect().send(server::LauncherBackgroundUnavailable{}));
    EXPECT_EQ(describe(run_thread(job("127.0.0.1", server.port(), settings_for(server)), *rx_)),
              "NotChecked(ulmora server has no background image) ");
    EXPECT_FALSE(std::get<client::LauncherBackgroundRequest>(server.received()[1].second).known_sha256);
}

TEST_F(BackgroundTest, second_attempt_resumes_at_the_partial_length_with_its_digest) {
    auto bytes = picture(60000);
    const Digest d = digest(bytes);
    // The cut falls after exactly one full chunk of 49152 bytes, which leaves 10848 for the tail.
    // The resumed request must therefore start at 49152.
    std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 49152), tail(bytes.begin() + 49152, bytes.end());
    // The capture has to exist before the download starts, or the debug line about the
    // interruption would not be in it.
    Capture capture;
    LoginServer server(Script()
                           .connection()
                           .hello()
                           .expect()
                           .send(server::LauncherBackgroundChunk{d, 60000, 0, head})
                           .abort()
                           .connection()
                           .hello()
                           .expect()
                           .send(server::LauncherBackgroundChunk{d, 60000, 49152, tail}));
    // No digest is passed in, so the one found in the second request can only have come from the
    // chunk received before the connection broke.
    auto result = run(download_background_image("127.0.0.1", server.port(), std::nullopt, settings_for(server)));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(std::get<background::Downloaded>(*result).bytes, bytes);
    auto got = server.received();
    // Two connections with a Hello and a request each make four messages, so index 3 is the
    // request sent after the break.
    ASSERT_EQ(got.size(), 4u);
    auto resumed = std::get<client::LauncherBackgroundRequest>(got[3].second);
    EXPECT_EQ(resumed.offset, 49152u);
    EXPECT_EQ(resumed.known_sha256, d);
    EXPECT_TRUE(capture.contains_fragment(Level::debug, "Ulmora: background download interrupted: "));
}

TEST_F(BackgroundTest, every_chunk_check_fails_the_attempt_with_its_text) {
    auto small = picture(1000);
    const Digest d = digest(small);
    struct Case {
        server::LauncherBackgroundChunk chunk;
        std::string text;
    };
    // A chunk holds the digest, the total size, the offset and the data. The first three cases
    // break a size limit: a total of zero, a total one byte over the maximum, and data one byte
    // over the chunk size. The next three share the out-of-order text: empty data, which would
    // never advance the download, a wrong offset, and 1000 bytes running past a total of 500. In
    // the last the sizes fit, so only the final digest comparison can fail.
    std::vector<Case> cases{
        {{d, 0, 0, small}, "invalid chunk (1000 of 0 bytes)"},
        {{d, BACKGROUND_MAX_IMAGE_BYTES + 1, 0, small}, "invalid chunk (1000 of 8388609 bytes)"},
        {{d, 100000, 0, picture(BACKGROUND_CHUNK_SIZE + 1)}, "invalid chunk (49153 of 100000 bytes)"},
        {{d, 1000, 0, {}}, "out-of-order chunk (offset 0, expected 0)"},
        {{d, 1000, 5, small}, "out-of-order chunk (offset 5, expected 0)"},
        {{d, 500, 0, small}, "out-of-order chunk (offset 0, expected 0)"},
        {{digest(picture(3)), 1000, 0, small}, "background SHA-256 mismatch"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh server that sends just this one chunk, so no state carries over
        // from the case before.
        LoginServer server(Script().hello().expect().send(c.chunk));
        auto result = run(download_background_image("127.0.0.1", server.port(), std::nullopt, settings_for(server)));
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error(), c.text);
    }
}

TEST_F(BackgroundTest, largest_picture_and_chunk_are_accepted) {
    auto bytes = picture(BACKGROUND_MAX_IMAGE_BYTES);
    write_file(dir_.path() / "served.img", bytes);
    LoginServer server({"--background", (dir_.path() / "served.img").string()});
    // Uses default timings in place of those from settings_for, as 8 MiB have to pass through the
    // connection here.
    auto result = run(
        download_background_image("127.0.0.1", server.port(), std::nullopt, {server.fingerprint(), NetworkTimings{}}));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(std::get<background::Downloaded>(*result).bytes.size(), bytes.size());
    // 8388608 bytes in chunks of 49152 make 171 chunks, the last one partly filled. At four chunks
    // a request that is 42 full requests and one for the remaining three. The single Hello shows
    // that one connection carried them all.
    EXPECT_EQ(server.received_names().size(), 1u + 43u);  // Hello and 43 requests of 4 chunks
}

TEST_F(BackgroundTest, failed_connections_and_a_cache_that_cannot_be_written) {
    Capture capture;
    const ClosedPort closed;
    // The pin is a dummy: nothing listens on the port, so no certificate is ever compared with it.
    auto messages = run_thread(job("127.0.0.1", closed.port(), {"pin", fast_timings()}), *rx_);
    ASSERT_EQ(messages.size(), 1u);
    auto text_sent = std::get<background::NotChecked>(messages[0]).text;
    // rfind with position 0 tests for a prefix. Only the game id and the first ten characters of
    // the catalogue text are compared, because the error detail that follows depends on the
    // system.
    EXPECT_EQ(
        text_sent.rfind("ulmora: " + text("network-connection-failed", {{"error", std::string()}}).substr(0, 10), 0),
        0u)
        << text_sent;
    // A connection that was never made is not logged as an interrupted download; that line belongs
    // to a transfer that broke off, as in the resume test.
    EXPECT_FALSE(capture.contains_fragment(Level::debug, "background download interrupted"));

    // The cache folder's place is taken by a file: the picture is still delivered.
    write_file(dir_.path() / "cache", {1});
    auto bytes = picture(2000);
    write_file(dir_.path() / "served.img", bytes);
    LoginServer server({"--background", (dir_.path() / "served.img").string()});
    messages = run_thread(job("127.0.0.1", server.port(), settings_for(server)), *rx_);
    EXPECT_EQ(describe(messages), "ImageData(2000) Checked ");
    // The failed write shows up only in the log. The messages are the same as after a successful
    // save.
    EXPECT_TRUE(capture.contains_fragment(Level::warning, "Failed to cache ulmora background: "));
}

// ---- the status probe ----------------------------------------------------------------------

TEST(StatusProbe, results_of_the_answers_and_failures) {
    // These tests use no fixture, so they install the catalogues themselves, as BackgroundTest
    // does in SetUp.
    install_catalogues();
    using R = StatusProbeResult;
    struct Case {
        Script script;
        R expected;
    };
    // Only a status answer or a rejection for maintenance settles the result; other rejections and
    // errors stay Unknown. The second case puts a Ping first, which the probe must pass over. The
    // Rejected scripts have no hello step, so the refusal comes in its place. In the last case the
    // server stays silent, and the probe has to give up on its own.
    std::vector<Case> cases{
        {Script().hello().expect().send(server::ServerStatus{false}), R::NoMaintenance},
        {Script().hello().expect().send(server::Ping{1, 1}).send(server::ServerStatus{true}), R::Maintenance},
        {Script().expect().send(server::Rejected{{protocol::RejectReason::Maintenance{}}}), R::Maintenance},
        {Script().expect().send(server::Rejected{{protocol::RejectReason::ServerFull{}}}), R::Unknown},
        {Script().hello().expect().send(server::AuthFailed{{protocol::AuthError::Internal{}}, 0}), R::Unknown},
        {Script().hello().hang(), R::Unknown},
    };
    // Joins the cases into one script with a connection step before each, so probe number i meets
    // case i. The loop below must make exactly one connection per case and keep the order.
    Script all;
    for (auto& c : cases) all.connection().line(c.script.text());
    LoginServer server(all);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(run(probe_server_status("127.0.0.1", server.port(), settings_for(server))), cases[i].expected) << i;
    // A host made only of spaces gives Unknown; every scripted connection has been used by now.
    EXPECT_EQ(run(probe_server_status("   ", server.port(), settings_for(server))), R::Unknown);
}

TEST(StatusProbe, thread_reports_only_what_it_learned_and_clears_the_flag) {
    install_catalogues();
    LoginServer server(Script().hello().expect().send(server::ServerStatus{true}));
    std::vector<bool> reports;
    auto in_flight = std::make_shared<std::atomic<bool>>(true);
    const ClosedPort closed;
    // The first address refuses the connection and so adds no report; the second answers with
    // maintenance. That leaves one entry for two targets. The checks follow without waiting, so
    // the report and the cleared flag must both be in place when the call returns.
    server_status_thread(ServerStatusJob{[&](ServerStatusReport r) { reports.push_back(r.maintenance); },
                                         {{"127.0.0.1", closed.port()}, {"127.0.0.1", server.port()}},
                                         in_flight,
                                         settings_for(server)});
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_FALSE(in_flight->load());
}

// ---- a TLS server we did not write -----------------------------------------------------------

std::string pem_fingerprint(const std::filesystem::path& pem) {
    // Reads the first certificate in the file and hashes its DER form, since the pin covers the
    // encoded certificate and not the PEM text. The path must name a readable file that holds a
    // certificate.
    FILE* f = std::fopen(pem.string().c_str(), "r");
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_X509 allocates the buffer itself and returns its length;
    // the caller must release it with OPENSSL_free.
    int n = i2d_X509(cert, &der);
    std::string fp = sha256_hex({der, static_cast<std::size_t>(n)});
    OPENSSL_free(der);
    X509_free(cert);
    return fp;
}

TEST(ReferenceServer, handshake_with_openssl_succeeds_only_with_its_pin) {
    install_catalogues();
    TempDir ca;
    ASSERT_EQ(std::system(
                  (std::string(TOVIK_SOURCE_DIR "/tools/https-fixture/make-test-ca.sh ") + ca.path().string()).c_str()),
              0);
    const auto port = free_port();
    // The server accepts two connections and then ends, which matches the two connect calls below.
    // A further attempt would need a higher -naccept.
    tovik::testing::ChildProcess s_server({"/usr/bin/openssl", "s_server", "-tls1_3", "-accept", std::to_string(port),
                                           "-cert", (ca.path() / "server.pem").string(), "-key",
                                           (ca.path() / "server.key").string(), "-naccept", "2", "-www"});
    // Connecting before this line is printed could find the port still closed, and the first check
    // would fail for the wrong reason.
    ASSERT_TRUE(s_server.wait_for("ACCEPT"));
    auto connect = [&](std::string pin) {
        // The coroutine reads pin and port through the lambda's reference captures. That holds
        // because the lambda object lives until the whole return expression ends, and run finishes
        // the coroutine within it.
        return run([&]() -> asio::awaitable<bool> {
            const ConnectionSettings settings{pin, fast_timings()};
            const std::string host = "localhost";
            auto c = co_await connect_tls(host, port, settings);
            if (!c) co_return false;
            co_await c->close(200ms);
            co_return true;
        }());
    };
    EXPECT_TRUE(connect(pem_fingerprint(ca.path() / "server.pem")));
    // The server still presents server.pem, so a pin taken from the certificate in ca.pem must be
    // refused even though both came from the same script.
    EXPECT_FALSE(connect(pem_fingerprint(ca.path() / "ca.pem")));  // another certificate, the authority's own
}

}  // namespace
}  // namespace tovik::networking::testing
