// The legal texts against a real HTTPS server on loopback (nginx with a throw-away authority),
// and the strict reading of the documents.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "networking/legal.hpp"
#include "tests/networking/https_server.hpp"

namespace tovik::networking {
namespace {

using namespace std::chrono_literals;

void install_catalogues() {
    if (!locale::bundles_installed())
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));  // none yet: it takes
}

const char* kTerms =
    R"({"version": 3, "title": "Terms", "extra": {"a": [1, 2]}, "sections": [{"heading": "H", "paragraphs": ["p1", "p2"]}]})";
const char* kPrivacy = R"([-1, "Privacy", [["Data", []]]])";

using tovik::testing::HttpsServer;

NetworkTimings generous_timings() {
    NetworkTimings t;
    // Generous for a loaded machine; a passing run takes milliseconds.
    t.legal_connect = 10s;
    t.legal_request = 10s;
    return t;
}

LegalTextsResult fetch(const HttpsServer& server, std::string base, std::string lang, bool with_ca = true,
                       NetworkTimings t = generous_timings()) {
    auto [tx, rx] = engine::channel<LegalTextsResult>();
    LegalTextsJob job{tx, legal_base_url(base), std::move(lang), false, t, with_ca ? server.ca() : std::string()};
    tx = engine::Sender<LegalTextsResult>(nullptr);
    legal_texts_thread(std::move(job));
    auto r = rx.try_recv();
    EXPECT_TRUE(r.has_value());
    EXPECT_TRUE(rx.try_recv().is_closed());  // exactly one message
    return r.has_value() ? std::move(r.value()) : LegalTextsResult(base::unexpected(std::string("nothing")));
}

// The failure text of a fetch; a fetch that loaded both documents has none.
std::string failure_of(const LegalTextsResult& r) { return r ? std::string("(loaded)") : r.error(); }

class LegalTest : public ::testing::Test {
protected:
    void SetUp() override { install_catalogues(); }
    HttpsServer server_;
};

TEST_F(LegalTest, both_documents_in_the_language_are_loaded_and_logged) {
    server_.legal("terms", "pt-br", kTerms);
    server_.legal("privacy", "pt-br", kPrivacy);
    engine::log::Capture capture;
    auto r = fetch(server_, server_.base() + "//", "pt-br");
    ASSERT_TRUE(r.has_value()) << r.error();
    auto& [terms, privacy] = *r;
    EXPECT_EQ(terms, (LegalDocument{3, "Terms", {{"H", {"p1", "p2"}}}}));
    EXPECT_EQ(privacy, (LegalDocument{-1, "Privacy", {{"Data", {}}}}));
    EXPECT_TRUE(capture.contains(engine::log::Level::info, "Legal texts loaded (pt-br): terms v3, privacy v-1"));
    EXPECT_EQ(server_.requests(2),
              (std::vector<std::string>{"/v1/legal/ulmora/terms?lang=pt-br", "/v1/legal/ulmora/privacy?lang=pt-br"}));
}

TEST_F(LegalTest, failed_terms_end_the_fetch_before_privacy) {
    server_.legal("terms", "en", R"({"version": 1, "title": "T", "sections": []})");
    server_.legal("privacy", "en", kPrivacy);
    EXPECT_EQ(failure_of(fetch(server_, server_.base(), "en")), "terms: document without sections");
    server_.legal("terms", "es", "<html><body>Service</body></html>");
    auto html = failure_of(fetch(server_, server_.base(), "es"));
    EXPECT_EQ(html.rfind("terms: ", 0), 0u) << html;
    for (const auto& r : server_.requests()) EXPECT_EQ(r.find("privacy"), std::string::npos) << r;
}

TEST_F(LegalTest, status_is_not_examined_a_404_with_a_document_is_accepted) {
    auto r = fetch(server_, server_.base(), "nl");  // nothing for nl: the 404 page is a valid document
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->first.title, "Fallback");
}

TEST_F(LegalTest, certificate_outside_the_trusted_authorities_and_plain_http_are_refused) {
    server_.legal("terms", "en", kTerms);
    auto untrusted = failure_of(fetch(server_, server_.base(), "en", false));
    EXPECT_EQ(untrusted.rfind("terms: ", 0), 0u) << untrusted;
    EXPECT_EQ(failure_of(fetch(server_, "http://127.0.0.1:1", "en")),
              locale::translate("install-error-insecure-url", {{"url", std::string("http://127.0.0.1:1")}}));
}

// A plain HTTP peer behind nginx that answers every request on one schedule: the
// response head after a delay, then the body in pieces with a pause before each; `stall` stops it
// there until the test ends. nginx passes each piece on as it comes (proxy_buffering off).
class PacedUpstream {
public:
    struct Pace {
        Duration head_delay{};
        std::vector<std::pair<Duration, std::string>> pieces;  // pause, then the piece
        std::size_t declared_length = 0;
        bool stall_before_head = false;
        bool stall_after_pieces = false;
    };

    PacedUpstream() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listener_, 8), 0);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~PacedUpstream() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        thread_.join();
        ::close(listener_);
    }
    void set(Pace pace) {
        std::lock_guard lock(mutex_);
        pace_ = std::move(pace);
    }
    std::uint16_t port() const { return port_; }

private:
    // False when the test ended meanwhile.
    bool pause(Duration d) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, d, [&] { return stopped_; });
    }
    void serve() {
        for (;;) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) == 1) {
                const int peer = ::accept(listener_, nullptr, nullptr);
                // A stalled answer holds its thread until the test ends; the next request gets its own.
                if (peer >= 0)
                    connections_.emplace_back([this, peer] {
                        answer(peer);
                        ::close(peer);
                    });
            }
            std::lock_guard lock(mutex_);
            if (stopped_) break;
        }
        for (auto& c : connections_) c.join();
    }
    void answer(int peer) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        Pace pace;
        {
            std::lock_guard lock(mutex_);
            pace = pace_;
        }
        const auto send_all = [&](const std::string& bytes) {
            return ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
        };
        if (pace.stall_before_head) {
            (void)pause(1h);
            return;
        }
        if (!pause(pace.head_delay)) return;
        if (!send_all("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(pace.declared_length) + "\r\nConnection: close\r\n\r\n"))
            return;
        for (const auto& [delay, piece] : pace.pieces)
            if (!pause(delay) || !send_all(piece)) return;
        if (pace.stall_after_pieces) (void)pause(1h);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::vector<std::thread> connections_;  // the serving thread's own
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    Pace pace_;
};

// Terms come from the paced peer, everything else from the folder.
std::string paced_terms_config(std::uint16_t port) {
    return "location = /v1/legal/ulmora/terms { proxy_pass http://127.0.0.1:" + std::to_string(port) +
           "; proxy_buffering off; proxy_read_timeout 1h; }\n";
}

// The wait for the response head and the reading of its body each have the request limit of their
// own, and the body has a size cap. The connect limit is long here: a fetch that ran on it would
// be plainly too late.
TEST(LegalLimits, head_and_body_each_have_their_own_limit_and_the_body_is_capped) {
    install_catalogues();
    PacedUpstream upstream;
    HttpsServer server(paced_terms_config(upstream.port()));
    server.legal("privacy", "en", kPrivacy);
    NetworkTimings t;
    t.legal_connect = 30s;
    t.legal_request = 1500ms;
    t.legal_body_limit = 4096;
    const Duration r = t.legal_request;
    const std::string doc = kTerms;
    const auto padded = [&](std::size_t size) { return doc + std::string(size - doc.size(), ' '); };

    struct Case {
        const char* what;
        PacedUpstream::Pace pace;
        std::string failure;  // empty: both documents load
    };
    using Pieces = std::vector<std::pair<Duration, std::string>>;
    // The head after `head_delay`, then `pieces`, under a declared length of `length`.
    const auto paced = [](Duration head_delay, Pieces pieces, std::size_t length, bool stall_after = false) {
        return PacedUpstream::Pace{head_delay, std::move(pieces), length, false, stall_after};
    };
    const std::vector<Case> cases{
        {"the head never comes", PacedUpstream::Pace{0ms, {}, 0, true, false}, "terms: no answer arrived in time"},
        {"the body stops half way", paced(0ms, {{0ms, doc.substr(0, 20)}}, doc.size(), true),
         "terms: the answer's body did not arrive in time"},
        // Either wait alone stays within the limit; both together go past it.
        {"a slow head, then a slow body",
         paced(r * 7 / 10, {{r / 5, doc.substr(0, 20)}, {r / 5, doc.substr(20, 20)}, {r / 5, doc.substr(40)}},
               doc.size()),
         ""},
        {"a body at the cap", paced(0ms, {{0ms, padded(4096)}}, 4096), ""},
        {"a body over the cap", paced(0ms, {{0ms, padded(4097)}}, 4097), "terms: the answer is longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        upstream.set(c.pace);
        const auto started = std::chrono::steady_clock::now();
        const auto result = fetch(server, server.base(), "en", true, t);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(failure_of(result), c.failure.empty() ? "(loaded)" : c.failure);
        EXPECT_LT(took, t.legal_connect / 2) << "the fetch waited for the whole transfer's limit";
    }
}

TEST(LegalAddress, scheme_check_and_trailing_slashes) {
    install_catalogues();
    EXPECT_TRUE(require_https_url("HTTPS://example.com", false));
    EXPECT_TRUE(require_https_url("https://example.com", false));
    EXPECT_FALSE(require_https_url("http://example.com", false));
    EXPECT_TRUE(require_https_url("Http://example.com", true));
    EXPECT_FALSE(require_https_url("ftp://example.com", true));
    EXPECT_EQ(legal_base_url("https://a.example//"), "https://a.example");
    EXPECT_EQ(legal_base_url("https://a.example/"), legal_base_url("https://a.example"));
}

TEST(LegalDocumentReading, strict_reader_accepts_and_refuses) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases{
        {kTerms, true},
        {kPrivacy, true},
        {R"({"version": 1, "sections": []})", false},                                // no title
        {R"({"version": 1, "title": "a", "title": "b", "sections": []})", false},    // a key twice
        {R"({"version": 1.5, "title": "a", "sections": []})", false},                // a fraction
        {R"({"version": 2147483648, "title": "a", "sections": []})", false},         // beyond 32 bits
        {R"({"version": "1", "title": "a", "sections": []})", false},                // wrong type
        {R"({"version": 1, "title": "a", "sections": [{"heading": "h"}]})", false},  // section without paragraphs
        {R"({"version": 1, "title": "a", "sections": []} x)", false},                // trailing text
    };
    for (const auto& c : cases) EXPECT_EQ(parse_legal_document(c.text).has_value(), c.accepted) << c.text;
}

}  // namespace
}  // namespace tovik::networking
