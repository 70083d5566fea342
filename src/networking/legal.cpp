/*
 * Fetches the terms and the privacy policy one after the other and hands both, or the first
 * failure, to the job's sender. legal_texts_thread checks the base address, creates one
 * HttpsClient and uses it for both documents; fetch_legal_document builds the address, gets the
 * body and parses it. The client keeps one curl handle across requests, while the state of each
 * transfer lives in a PhasedGet on the stack of get, attached before the transfer and detached
 * after it.
 */
#include "networking/legal.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <chrono>
#include <mutex>
#include <string_view>

#include "base/ascii.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "networking/phased_get.hpp"

namespace tovik::networking {
namespace {

using json::Field;
using json::Reader;
using json::ReadStatus;

// `prefix` is lower case.
bool starts_with_lower(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && base::iequals_ascii(text.substr(0, prefix.size()), prefix);
}

[[nodiscard]] ReadStatus read_section(Reader& r, LegalSection& out) {
    const Field fields[] = {
        {"heading", true, [&](Reader& v) { return v.read_string(out.heading); }},
        {"paragraphs", true,
         [&](Reader& v) {
             return v.read_array("an array of paragraphs", [&](Reader& e) {
                 // The element is appended first and read in place. A failed read leaves it half
                 // filled, which does no harm because parse_legal_document then returns the error
                 // and drops the whole document.
                 out.paragraphs.emplace_back();
                 return e.read_string(out.paragraphs.back());
             });
         }},
    };
    return json::read_record(r, "LegalSection", fields);
}

long milliseconds(Duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

std::string legal_base_url(std::string_view api_base_url) {
    while (!api_base_url.empty() && api_base_url.back() == '/') api_base_url.remove_suffix(1);
    return std::string(api_base_url);
}

base::Result<void, std::string> require_https_url(std::string_view url, bool allow_http) {
    if (starts_with_lower(url, "https://") || (allow_http && starts_with_lower(url, "http://"))) return {};
    return base::unexpected(
        locale::translate("install-error-insecure-url", locale::FluentArgs{{"url", std::string(url)}}));
}

json::Parsed<LegalDocument> parse_legal_document(std::string_view text) {
    LegalDocument doc;
    const Field fields[] = {
        {"version", true, [&](Reader& v) { return v.read_i32(doc.version); }},
        {"title", true, [&](Reader& v) { return v.read_string(doc.title); }},
        {"sections", true,
         [&](Reader& v) {
             return v.read_array("an array of sections", [&](Reader& e) {
                 doc.sections.emplace_back();
                 return read_section(e, doc.sections.back());
             });
         }},
    };
    if (auto read = json::read_document(text, "LegalDocument", fields); !read)
        return base::unexpected(std::move(read).error());
    return doc;
}

// Owns the curl handle and carries the two limits that get copies into each transfer. The null
// check lets create return early when curl_easy_init fails.
struct HttpsClient::Handle {
    CURL* curl = nullptr;
    std::string ca_file;
    Duration request_limit{};
    std::size_t body_limit = 0;
    ~Handle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

HttpsClient::HttpsClient(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
// Defaulted here because Handle is incomplete in the header. A moved-from client has no Handle, so
// get must not be called on it.
HttpsClient::HttpsClient(HttpsClient&&) noexcept = default;
HttpsClient& HttpsClient::operator=(HttpsClient&&) noexcept = default;
HttpsClient::~HttpsClient() = default;

base::Result<HttpsClient, std::string> HttpsClient::create(const NetworkTimings& timings, bool allow_http,
                                                           std::string_view ca_file) {
    static std::once_flag global;
    // libcurl's global setup must be finished before any handle is used; call_once makes a second
    // thread wait for the first one's call to end.
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto h = std::make_unique<Handle>();
    h->curl = curl_easy_init();
    if (!h->curl) return base::unexpected(std::string("the HTTPS client could not be created"));
    h->request_limit = timings.legal_request;
    h->body_limit = timings.legal_body_limit;
    const char* protocols = allow_http ? "https,http" : "https";
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process
    // while this runs on a thread of its own.
    curl_easy_setopt(h->curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h->curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h->curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h->curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(timings.legal_connect));
    // libcurl's own limit on the whole transfer only backs up the two limits of the callbacks.
    curl_easy_setopt(h->curl, CURLOPT_TIMEOUT_MS, milliseconds(timings.legal_connect + 2 * timings.legal_request));
    if (!ca_file.empty()) {
        h->ca_file = std::string(ca_file);
        curl_easy_setopt(h->curl, CURLOPT_CAINFO, h->ca_file.c_str());
    }
    return HttpsClient(std::move(h));
}

// Runs one blocking transfer. The handle is reused, so calls on one client must not overlap. An
// error status such as 404 still counts as success here; its body is left for the parser to judge.
base::Result<std::string, std::string> HttpsClient::get(const std::string& url) {
    PhasedGet t;
    t.curl = h_->curl;
    t.phase_limit = h_->request_limit;
    t.body_limit = h_->body_limit;
    char error[CURL_ERROR_SIZE] = {};
    CURL* curl = h_->curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    attach_phased_get(t);
    // libcurl keeps this pointer instead of copying the text, so it has to be cleared before the
    // array goes out of scope.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(curl);
    // The handle outlives this call; nothing of it may point into the transfer any more.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    detach_phased_get(curl);
    if (code != CURLE_OK) {
        // The callbacks stop a transfer by failing it, and libcurl then reports only a write error
        // or an abort. The flags in t hold the real cause, so they are read before libcurl's own
        // description.
        if (t.body_too_large) return base::unexpected(fmt::format("the answer is longer than {} bytes", t.body_limit));
        if (t.timed_out)
            return base::unexpected(
                std::string(t.reading_body ? "the answer's body did not arrive in time" : "no answer arrived in time"));
        std::string description = curl_easy_strerror(code);
        // The buffer stays empty when libcurl has no detail to add, and then the general
        // description stands alone.
        if (error[0]) description += fmt::format(" ({})", error);
        return base::unexpected(std::move(description));
    }
    return std::move(t.body);
}

base::Result<LegalDocument, std::string> fetch_legal_document(std::string_view base_url, std::string_view language_code,
                                                              HttpsClient& client, std::string_view name) {
    const std::string url = fmt::format("{}/v1/legal/{}/{}?lang={}", base_url, "ulmora", name, language_code);
    auto response = client.get(url);
    if (!response) return base::unexpected(fmt::format("{}: {}", name, response.error()));
    auto parsed = parse_legal_document(*response);
    if (!parsed) return base::unexpected(fmt::format("{}: {}", name, parsed.error().message));
    auto& doc = *parsed;
    // An empty sections array parses correctly, yet would leave nothing to show, so it counts as a
    // failure.
    if (doc.sections.empty()) return base::unexpected(fmt::format("{}: document without sections", name));
    return std::move(doc);
}

// Each return path sends one result, so the receiver gets either both documents or one error text.
// The address is checked before a client exists, and a failure with the terms ends the job without
// asking for the privacy policy.
void legal_texts_thread(LegalTextsJob job) {
    auto fail = [&](std::string text) { job.sender.send(LegalTextsResult(base::unexpected(std::move(text)))); };
    if (auto allowed = require_https_url(job.base_url, job.allow_http); !allowed) return fail(allowed.error());
    auto made = HttpsClient::create(job.timings, job.allow_http, job.ca_file);
    if (!made) return fail(made.error());
    auto& client = *made;
    auto terms = fetch_legal_document(job.base_url, job.language_code, client, "terms");
    if (!terms) return fail(terms.error());
    auto privacy = fetch_legal_document(job.base_url, job.language_code, client, "privacy");
    if (!privacy) return fail(privacy.error());
    auto& t = *terms;
    auto& p = *privacy;
    engine::log::info("Legal texts loaded ({}): terms v{}, privacy v{}", job.language_code, t.version, p.version);
    job.sender.send(LegalTextsResult(std::make_pair(std::move(t), std::move(p))));
}

}  // namespace tovik::networking
