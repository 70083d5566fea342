// The legal texts against a real HTTPS server on loopback (nginx with a throw-away authority),
// and the strict reading of the documents.
#include <gtest/gtest.h>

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
