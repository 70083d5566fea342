// The manifest fetched from a real HTTPS server on loopback (nginx with a throw-away authority):
// the one message a fetch sends, and which failures read as "could not check" and which as an
// invalid manifest.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "games/jobs.hpp"
#include "games/manifest.hpp"
#include "tests/networking/https_server.hpp"

namespace tovik::games {
namespace {

using namespace std::chrono_literals;
using tovik::testing::HttpsServer;

// Redirects, and a body that nginx trickles out at one byte a second once the head and a few
// bytes are sent, which no short limit outlasts.
const char* kServerConfig = R"(
location = /moved { return 302 /manifest.json; }
location = /moved-to-http { return 302 http://$host:$server_port/manifest.json; }
location = /loop { return 302 /loop; }
location = /slow.json { limit_rate_after 600; limit_rate 1; }
)";

const std::string kManifest = R"({"schema": 1, "bundle_version": "3.1", "releases": [{"component": "ulmora",
  "version": "1.0.0", "url": "https://cdn.test/u.zip", "sha256": ")" + std::string(64, '0') +
                              R"(", "exe": "ulmora-client.exe", "size": 42}]})";

std::string fetch_prefix() { return locale::translate("manifest-error-fetch", {{"error", std::string()}}); }
std::string invalid_prefix() { return locale::translate("manifest-error-invalid", {{"error", std::string()}}); }

// Short limits, so that the cases that wait for one take a second or two.
GameTimings short_timings() {
    GameTimings t;
    t.manifest_connect = 5s;
    t.manifest_request = 1500ms;
    return t;
}

class ManifestFetch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!locale::bundles_installed())
            (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
        server_.put("manifest.json", kManifest);
    }

    base::Result<ReleaseManifest, std::string> fetch(const std::string& path, GameTimings timings = GameTimings{}) {
        return fetch_manifest(server_.base() + path, false, timings, server_.ca());
    }

    HttpsServer server_{kServerConfig};
};

TEST_F(ManifestFetch, the_job_sends_exactly_one_result_with_the_manifest_read) {
    auto [tx, rx] = engine::channel<GameTaskMessage>();
    ManifestFetchJob job{tx, server_.base() + "/manifest.json", false, GameTimings{}, server_.ca()};
    tx = engine::Sender<GameTaskMessage>(nullptr);
    run_manifest_fetch(std::move(job));

    auto message = rx.try_recv();
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(rx.try_recv().is_closed());
    auto* result = std::get_if<task::ManifestResult>(&message.value());
    ASSERT_NE(result, nullptr);
    auto* manifest = std::get_if<ReleaseManifest>(&result->result);
    ASSERT_NE(manifest, nullptr) << std::get<std::string>(result->result);
    EXPECT_EQ(manifest->bundle_version, "3.1");
    EXPECT_EQ(manifest->releases.at("ulmora").size, 42u);
}

TEST_F(ManifestFetch, a_redirect_to_https_is_followed) {
    auto read = fetch("/moved");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->releases.at("ulmora").version, "1.0.0");
}

TEST_F(ManifestFetch, refused_transfers_read_as_a_failed_check_for_updates) {
    const struct {
        const char* what;
        std::string url;
        std::string ca;
    } cases[] = {
        {"not found", server_.base() + "/nothing.json", server_.ca()},
        {"redirect to plain HTTP", server_.base() + "/moved-to-http", server_.ca()},
        {"endless redirects", server_.base() + "/loop", server_.ca()},
        // The launcher trusts the system's authorities, which never signed the test server.
        {"unknown authority", server_.base() + "/manifest.json", ""},
    };
    for (const auto& c : cases) {
        auto read = fetch_manifest(c.url, false, GameTimings{}, c.ca);
        ASSERT_FALSE(read) << c.what;
        EXPECT_TRUE(read.error().starts_with(fetch_prefix())) << c.what << ": " << read.error();
    }
    // The 404 page is not read as a manifest, and the redirect to plain HTTP is not taken.
    EXPECT_NE(fetch("/nothing.json").error().find("404"), std::string::npos);
    const auto log = server_.requests();
    EXPECT_EQ(std::count(log.begin(), log.end(), "/manifest.json"), 0) << "no refused case reads the manifest";
}

TEST_F(ManifestFetch, a_plain_http_address_is_refused_before_any_connection) {
    auto read = fetch_manifest("http://127.0.0.1:1/manifest.json", false, GameTimings{}, server_.ca());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(),
              locale::translate("install-error-insecure-url", {{"url", std::string("http://127.0.0.1:1/manifest.json")}}));
}

TEST_F(ManifestFetch, a_server_that_accepts_and_never_answers_fails_the_check_after_the_request_limit) {
    // A listening socket that never accepts: the kernel completes the connection, nobody speaks.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/manifest.json";

    auto read = fetch_manifest(url, false, short_timings(), server_.ca());
    ::close(listener);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with(fetch_prefix())) << read.error();
}

// A loopback listener that never accepts; with `fill`, its one queue place is taken first, so the
// kernel drops the next connection's SYN and the TCP connection itself never completes.
class SilentListener {
public:
    explicit SilentListener(bool fill) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listener_, fill ? 0 : 4), 0);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (fill) {
            filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
            EXPECT_EQ(::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        }
    }
    ~SilentListener() {
        if (filler_ >= 0) ::close(filler_);
        ::close(listener_);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/manifest.json"; }

private:
    int listener_ = -1;
    int filler_ = -1;
    std::uint16_t port_ = 0;
};

// The TCP connection keeps its short limit; a TLS handshake that never starts is given the
// handshake's own, longer one.
TEST_F(ManifestFetch, a_stalled_tls_handshake_ends_at_its_own_limit_and_a_stalled_connection_at_the_tcp_limit) {
    GameTimings t;
    t.manifest_connect = 300ms;
    t.manifest_tls_handshake = 3s;
    t.manifest_request = 20s;
    const struct {
        const char* what;
        bool connection_completes;
    } cases[] = {
        {"the TCP connection never completes", false},
        {"accepted, and the handshake never answered", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SilentListener peer(!c.connection_completes);
        const auto started = std::chrono::steady_clock::now();
        auto read = fetch_manifest(peer.url(), false, t, server_.ca());
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().starts_with(fetch_prefix())) << read.error();
        if (c.connection_completes)
            EXPECT_GE(took, t.manifest_tls_handshake) << read.error();
        else
            EXPECT_LT(took, t.manifest_tls_handshake) << read.error();
        EXPECT_LT(took, t.manifest_request);
    }
}

TEST_F(ManifestFetch, a_body_that_stalls_after_the_head_is_an_invalid_manifest) {
    server_.put("slow.json", kManifest + std::string(4000, ' '));
    auto read = fetch("/slow.json", short_timings());
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with(invalid_prefix())) << read.error();
}

TEST_F(ManifestFetch, a_body_over_the_limit_is_an_invalid_manifest_and_one_at_the_limit_is_read) {
    GameTimings t;
    t.manifest_body_limit = 4096;
    server_.put("at-limit.json", kManifest + std::string(4096 - kManifest.size(), ' '));
    server_.put("over-limit.json", kManifest + std::string(4097 - kManifest.size(), ' '));

    auto at_limit = fetch("/at-limit.json", t);
    EXPECT_TRUE(at_limit) << at_limit.error();
    auto over = fetch("/over-limit.json", t);
    ASSERT_FALSE(over);
    EXPECT_TRUE(over.error().starts_with(invalid_prefix())) << over.error();
}

}  // namespace
}  // namespace tovik::games
