// The legal texts against a real HTTPS server on loopback (nginx with a throw-away authority),
// and the strict reading of the documents.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "networking/legal.hpp"
#include "tests/support/child_process.hpp"

namespace tovik::networking {
namespace {

using namespace std::chrono_literals;

void install_catalogues() {
    if (!locale::bundles_installed()) (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));  // none yet: it takes
}

std::uint16_t free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

bool port_open(std::uint16_t port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

const char* kTerms = R"({"version": 3, "title": "Terms", "extra": {"a": [1, 2]}, "sections": [{"heading": "H", "paragraphs": ["p1", "p2"]}]})";
const char* kPrivacy = R"([-1, "Privacy", [["Data", []]]])";

// nginx in the foreground on a free port, serving a folder, with a test authority.
class HttpsServer {
public:
    HttpsServer() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tovik-https-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        root_ = dir_ / "root";
        std::filesystem::create_directories(root_ / "v1/legal/ulmora");
        const std::string tools = TOVIK_SOURCE_DIR "/tools/https-fixture/";
        port_ = free_port();
        EXPECT_EQ(std::system((tools + "make-test-ca.sh " + dir_.string()).c_str()), 0);
        EXPECT_EQ(std::system((tools + "nginx-conf.sh " + dir_.string() + " " + std::to_string(port_) + " " + root_.string() +
                               " > " + (dir_ / "nginx.conf").string()).c_str()),
                  0);
        put("missing.json", R"({"version": 9, "title": "Fallback", "sections": [{"heading": "h", "paragraphs": []}]})");
        process_.emplace(std::vector<std::string>{TOVIK_NGINX, "-p", dir_.string(), "-e", (dir_ / "error.log").string(), "-c",
                                                  (dir_ / "nginx.conf").string()});
        for (int i = 0; i < 200 && !port_open(port_); ++i) std::this_thread::sleep_for(20ms);
    }
    ~HttpsServer() {
        process_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void put(const std::string& path, const std::string& body) { std::ofstream(root_ / path) << body; }
    void legal(const std::string& name, const std::string& lang, const std::string& body) {
        put("v1/legal/ulmora/" + name + "." + lang, body);
    }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string ca() const { return (dir_ / "ca.pem").string(); }
    // The requests nginx logged. It logs a request after answering it, so the last line may come
    // a moment after the client has its answer: wait (a bounded time) for `at_least` lines.
    std::vector<std::string> requests(std::size_t at_least = 0) const {
        std::vector<std::string> out;
        for (int i = 0; i < 250; ++i) {
            out.clear();
            std::ifstream in(dir_ / "access.log");
            for (std::string l; std::getline(in, l);) out.push_back(l);
            if (out.size() >= at_least) break;
            std::this_thread::sleep_for(20ms);
        }
        return out;
    }

private:
    std::filesystem::path dir_, root_;
    std::uint16_t port_ = 0;
    std::optional<tovik::testing::ChildProcess> process_;
};

LegalTextsResult fetch(const HttpsServer& server, std::string base, std::string lang, bool with_ca = true) {
    auto [tx, rx] = engine::channel<LegalTextsResult>();
    NetworkTimings t;
    // Generous for a loaded machine; a passing run takes milliseconds.
    t.legal_connect = 10s;
    t.legal_request = 10s;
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
    EXPECT_EQ(server_.requests(2), (std::vector<std::string>{"/v1/legal/ulmora/terms?lang=pt-br",
                                                            "/v1/legal/ulmora/privacy?lang=pt-br"}));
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
        {R"({"version": 1, "sections": []})", false},                              // no title
        {R"({"version": 1, "title": "a", "title": "b", "sections": []})", false},   // a key twice
        {R"({"version": 1.5, "title": "a", "sections": []})", false},              // a fraction
        {R"({"version": 2147483648, "title": "a", "sections": []})", false},       // beyond 32 bits
        {R"({"version": "1", "title": "a", "sections": []})", false},              // wrong type
        {R"({"version": 1, "title": "a", "sections": [{"heading": "h"}]})", false},  // section without paragraphs
        {R"({"version": 1, "title": "a", "sections": []} x)", false},              // trailing text
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_legal_document(c.text).has_value(), c.accepted) << c.text;
}

}  // namespace
}  // namespace tovik::networking
