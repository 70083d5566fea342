#pragma once
// The terms of use and the privacy policy, fetched over HTTPS in the interface language when the
// login screen's overlay needs them. Nothing is cached.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json_reader.hpp"
#include "engine/app/channel.hpp"
#include "networking/timings.hpp"

namespace tovik::networking {

struct LegalSection {
    std::string heading;
    std::vector<std::string> paragraphs;
    bool operator==(const LegalSection&) const = default;
};

struct LegalDocument {
    std::int32_t version = 0;
    std::string title;
    std::vector<LegalSection> sections;
    bool operator==(const LegalDocument&) const = default;
};

// Both documents, terms first, or the first failure's text.
using LegalTextsResult = base::Result<std::pair<LegalDocument, LegalDocument>, std::string>;

struct LegalTextsJob {
    engine::Sender<LegalTextsResult> sender;
    std::string base_url;       // without trailing "/"
    std::string language_code;  // lower case: en, pt-br, es, fr, nl, ja
    bool allow_http = false;
    NetworkTimings timings{};
    // Empty: the system's certificate authorities, as the launcher always uses. Tests name the
    // authority of their loopback HTTPS server here.
    std::string ca_file;
};

// `api_base_url` without its trailing "/" characters, as the job carries it.
std::string legal_base_url(std::string_view api_base_url);

// Succeeds when the address may be used; otherwise the translated refusal.
[[nodiscard]] base::Result<void, std::string> require_https_url(std::string_view url, bool allow_http);

// The strict reader's form of the record: an object or an array of the values in field order.
[[nodiscard]] json::Parsed<LegalDocument> parse_legal_document(std::string_view text);

// One blocking HTTPS client (certificate and host verification as the library does by default).
class HttpsClient {
public:
    [[nodiscard]] static base::Result<HttpsClient, std::string> create(const NetworkTimings& timings, bool allow_http,
                                                                       std::string_view ca_file = {});
    HttpsClient(HttpsClient&&) noexcept;
    HttpsClient& operator=(HttpsClient&&) noexcept;
    ~HttpsClient();
    // The body whatever the status, or the client's description of the failure.
    [[nodiscard]] base::Result<std::string, std::string> get(const std::string& url);

private:
    struct Handle;
    explicit HttpsClient(std::unique_ptr<Handle> h);
    std::unique_ptr<Handle> h_;
};

[[nodiscard]] base::Result<LegalDocument, std::string> fetch_legal_document(std::string_view base_url,
                                                                            std::string_view language_code,
                                                                            HttpsClient& client, std::string_view name);

void legal_texts_thread(LegalTextsJob job);

}  // namespace tovik::networking
