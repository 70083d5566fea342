/*
 * Turns a JSON document into the releases one machine can use, either from a body already in
 * memory or from a blocking download that ends in the same parser. The JSON is first read into
 * plain records, where a wrong shape fails the whole document; each record is then checked by its
 * values, where a fault drops just that release. Accepted releases wait apart by architecture
 * until the machine flag decides whether ARM64 ones replace the others. The download checks its
 * address before creating a curl handle, and its callbacks share one transfer state whose
 * deadlines must be set before the transfer starts.
 */
#include "games/manifest.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <chrono>
#include <map>
#include <optional>

#include "base/ascii.hpp"
#include "core/json_reader.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/curl_handle.hpp"
#include "games/jobs.hpp"
#include "networking/phased_get.hpp"
#include "platform/process_info.hpp"

namespace tovik::games {
namespace {

using json::Field;
using json::Reader;
using json::ReadStatus;

constexpr std::string_view arm64_suffix = "-arm64";
constexpr std::string_view launcher_component = "launcher";

// One element of "releases" as the document gives it, before its checks.
struct ApiRelease {
    std::string component;
    std::string version;
    std::string url;
    std::string sha256;
    // Stays 0 when the document gives no size, so 0 cannot be told apart from an absent field.
    std::uint64_t size = 0;
    std::optional<std::string> signature;
    bool encrypted = false;
    std::optional<std::string> min_supported_version;
    std::string exe;
};

struct ApiManifest {
    std::uint32_t schema = 0;
    std::vector<ApiRelease> releases;
    std::optional<std::string> bundle_version;
};

std::string invalid(std::string_view fault) {
    return locale::translate("manifest-error-invalid", {{"error", std::string(fault)}});
}

// The document and its releases are JSON objects; the reader's array form of a record is not a
// manifest.
[[nodiscard]] ReadStatus read_object(Reader& r, std::string_view record, std::span<const Field> fields) {
    if (r.peek() != '{') return r.error(fmt::format("expected {} as an object", record));
    return json::read_record(r, record, fields);
}

[[nodiscard]] ReadStatus read_release(Reader& r, ApiRelease& out) {
    auto text = [](Reader& v, std::string& s) { return v.read_string(s); };
    // The flag marks fields the document must carry; the others keep the defaults of ApiRelease
    // when absent. The lambdas hold references to `out`, so the table must not outlive this call.
    const Field fields[] = {
        {"component", true, [&](Reader& v) { return v.read_string(out.component); }},
        {"version", true, [&](Reader& v) { return v.read_string(out.version); }},
        {"url", true, [&](Reader& v) { return v.read_string(out.url); }},
        {"sha256", true, [&](Reader& v) { return v.read_string(out.sha256); }},
        {"size", false, [&](Reader& v) { return v.read_u64(out.size); }},
        {"signature", false, json::optional_value(out.signature, text)},
        {"encrypted", false, [&](Reader& v) { return v.read_bool(out.encrypted); }},
        {"min_supported_version", false, json::optional_value(out.min_supported_version, text)},
        {"exe", true, [&](Reader& v) { return v.read_string(out.exe); }},
    };
    return read_object(r, "ApiRelease", fields);
}

[[nodiscard]] json::Parsed<ApiManifest> read_manifest(std::string_view body) {
    ApiManifest doc;
    auto text = [](Reader& v, std::string& s) { return v.read_string(s); };
    const Field fields[] = {
        {"schema", true, [&](Reader& v) { return v.read_u32(doc.schema); }},
        {"releases", false,
         [&](Reader& v) {
             return v.read_array("an array of releases", [&](Reader& e) {
                 // The element is read in place. The reference from back() holds only until the
                 // next emplace_back, which may move the whole vector.
                 doc.releases.emplace_back();
                 return read_release(e, doc.releases.back());
             });
         }},
        {"bundle_version", false, json::optional_value(doc.bundle_version, text)},
    };
    Reader reader(body);
    if (auto s = read_object(reader, "ApiManifest", fields); !s) return base::unexpected(std::move(s).error());
    // Content after the closing brace, as in {"schema":1}{}, makes the document invalid instead of
    // being ignored.
    if (!reader.at_end()) return base::unexpected(reader.error("trailing characters").error());
    return doc;
}

// Plain comparisons do not depend on the C locale and are defined for negative char values, which
// std::isspace does not accept.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result views the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A bare file name ending in ".exe". The launcher's own release names the program's file, which
// has no such ending outside Windows; the game's client is a Windows program everywhere.
bool exe_name_acceptable(std::string_view exe, bool launcher) {
    if (exe.empty() || exe == "." || exe == "..") return false;
    // Separators of both kinds and the colon are refused on every system, so "bin/game.exe" and
    // "C:game.exe" both fail.
    if (exe.find_first_of("/:\\") != std::string_view::npos) return false;
#ifndef _WIN32
    if (launcher) return true;
#else
    (void)launcher;
#endif
    // Without this test a shorter name would wrap size() - 4 to a huge offset, and substr would
    // throw.
    if (exe.size() < 4) return false;
    return base::iequals_ascii(exe.substr(exe.size() - 4), ".exe");
}

// Two digits for each of the 32 bytes of a SHA-256. Upper-case digits pass and the text keeps its
// case, while hex_digest gives lower case, so comparing the two has to ignore case.
bool is_hex_digest(std::string_view digest) {
    if (digest.size() != 64) return false;
    for (char c : digest) {
        const char l = base::ascii_lower(c);
        if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f'))) return false;
    }
    return true;
}

// The reason a release cannot be used, checked in a fixed order; none when it passes.
std::optional<std::string> release_fault(const ApiRelease& release, bool launcher, bool allow_insecure_http) {
    if (!exe_name_acceptable(release.exe, launcher)) return "invalid exe: " + release.exe;
    if (!is_hex_digest(release.sha256)) return std::string("invalid sha256");
    if (auto allowed = require_https_url(release.url, allow_insecure_http); !allowed) return allowed.error();
    // White space alone counts as empty. The trimming serves this test only: to_release keeps the
    // version as given.
    if (trim(release.version).empty()) return std::string("empty version");
    return std::nullopt;
}

// A label of 1 to 16 digits and dots once trimmed; anything else is dropped without a word.
std::optional<std::string> clean_bundle_version(const std::optional<std::string>& label) {
    if (!label) return std::nullopt;
    const std::string_view trimmed = trim(*label);
    // The length is taken after trimming: " 1.2.3 " gives "1.2.3", while "1.2-beta" gives none
    // because of its letters and dash.
    if (trimmed.empty() || trimmed.size() > 16) return std::nullopt;
    for (char c : trimmed)
        if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;
    return std::string(trimmed);
}

// Empties the strings of `api`, so its checks must come first. The component is left out because
// it becomes the map key instead.
ManifestRelease to_release(ApiRelease&& api, bool arm64) {
    ManifestRelease r;
    r.version = std::move(api.version);
    r.url = std::move(api.url);
    r.sha256 = std::move(api.sha256);
    r.exe = std::move(api.exe);
    r.signature = std::move(api.signature);
    r.min_supported_version = std::move(api.min_supported_version);
    // Taken from the component's suffix; the document has no field for it.
    r.arch = arm64 ? "arm64" : "x64";
    r.size = api.size;
    r.encrypted = api.encrypted;
    return r;
}

// The x64 and ARM64 releases kept apart until the machine decides which ones count.
struct SortedReleases {
    // Kept out of the maps, so the launcher never appears among the manifest's other releases.
    std::optional<ManifestRelease> launcher;
    std::optional<ManifestRelease> launcher_arm64;
    std::unordered_map<std::string, ManifestRelease> main;
    std::unordered_map<std::string, ManifestRelease> arm64;
};

SortedReleases sort_releases(std::vector<ApiRelease>&& releases, bool allow_insecure_http) {
    SortedReleases out;
    for (auto& api : releases) {
        // A view into api.component: shortening it leaves the full name for the warning below.
        std::string_view key = api.component;
        const bool arm64 = key.ends_with(arm64_suffix);
        // "launcher-arm64" becomes "launcher", so both builds of a component share one key and the
        // launcher test works for either.
        if (arm64) key.remove_suffix(arm64_suffix.size());
        if (auto fault = release_fault(api, key == launcher_component, allow_insecure_http)) {
            engine::log::warn("Manifest release {} ignored: {}", api.component, *fault);
            continue;
        }
        std::string name(key);
        auto release = to_release(std::move(api), arm64);
        // Among releases with the same name and architecture the last valid one wins; a faulty
        // later one is skipped and leaves the earlier in place.
        if (name == launcher_component)
            (arm64 ? out.launcher_arm64 : out.launcher) = std::move(release);
        else
            (arm64 ? out.arm64 : out.main).insert_or_assign(std::move(name), std::move(release));
    }
    return out;
}

}  // namespace

base::Result<ReleaseManifest, std::string> parse_manifest(std::string_view body, bool allow_insecure_http,
                                                         bool arm64_machine) {
    auto read = read_manifest(body);
    if (!read) return base::unexpected(invalid(read.error().message));
    auto& doc = *read;
    // Tested after the whole document is read, so another schema whose shape also differs is
    // reported as invalid, not by its number. Stopping here also avoids warnings about releases of
    // an unsupported schema.
    if (doc.schema != 1)
        return base::unexpected(
            locale::translate("manifest-error-schema", {{"schema", static_cast<double>(doc.schema)}}));

    auto sorted = sort_releases(std::move(doc.releases), allow_insecure_http);
    if (arm64_machine) {
        // With x64 "game" and "tools" but only "game-arm64", the result is the ARM64 "game" and
        // the x64 "tools". Versions are not compared. On other machines the ARM64 map is simply
        // dropped.
        for (auto& [key, release] : sorted.arm64) sorted.main.insert_or_assign(key, std::move(release));
        if (sorted.launcher_arm64) sorted.launcher = std::move(sorted.launcher_arm64);
    }
    // A document without releases, or with every release skipped, still succeeds with an empty map
    // and no launcher.
    ReleaseManifest manifest;
    manifest.launcher = std::move(sorted.launcher);
    manifest.bundle_version = clean_bundle_version(doc.bundle_version);
    manifest.releases = std::move(sorted.main);
    return manifest;
}

namespace {

using Clock = std::chrono::steady_clock;

// Rounds toward zero, so a limit under one millisecond becomes 0, which libcurl takes as no limit.
// The long is the type its variadic option call expects.
long milliseconds(Clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

base::Result<ReleaseManifest, std::string> fetch_manifest(std::string_view url, bool allow_insecure_http,
                                                         const GameTimings& timings, std::string_view ca_file) {
    if (auto allowed = require_https_url(url, allow_insecure_http); !allowed)
        return base::unexpected(std::move(allowed).error());

    CurlHandle handle;
    if (!handle.curl) return base::unexpected(std::string("the HTTPS client could not be created"));
    CURL* curl = handle.curl;

    // Must stay alive until curl_easy_perform returns, because the attached callbacks work on it.
    networking::PhasedGet t;
    t.curl = curl;
    t.body_limit = timings.manifest_body_limit;
    t.phase_limit = timings.manifest_request;
    // Owned copies, because a string_view need not end in the null character that C strings
    // require.
    const std::string address(url);
    const std::string authorities(ca_file);
    // Zeroed so that error[0] shows later whether libcurl left a detail text.
    char error[CURL_ERROR_SIZE] = {};
    configure_https(curl, address, allow_insecure_http, timings.manifest_redirect_limit, timings.manifest_connect,
                    authorities, error);
    // libcurl's connect limit covers the TLS handshake too, so it gets the handshake's limit; the
    // TCP connection's shorter one is the progress callback's.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timings.manifest_tls_handshake.count()));
    // libcurl's own limit backs up the two phase limits, which the progress callback enforces.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(timings.manifest_connect + 2 * timings.manifest_request));
    networking::attach_phased_get(t);

    // Read after the setup, so that setup does not use up the limits. With a connect limit of 10 s
    // and a request limit of 30 s, the deadlines are 10 s and 30 s from here, and libcurl's own
    // total is 10 + 2 * 30 = 70 s.
    const auto start = Clock::now();
    t.deadline = start + t.phase_limit;
    t.connect_deadline = start + timings.manifest_connect;
    const CURLcode code = curl_easy_perform(curl);
    // The transfer's flags are looked at before libcurl's code, since a stop made by a callback
    // reaches libcurl only as a general abort or write error.
    if (code != CURLE_OK) {
        std::string description;
        if (t.body_too_large)
            description = fmt::format("the document is larger than {} bytes", t.body_limit);
        else if (t.connect_timed_out)
            description = "no connection in time";
        else if (t.timed_out)
            description = t.reading_body ? "reading the document timed out" : "no answer in time";
        else {
            description = curl_easy_strerror(code);
            if (error[0]) description += fmt::format(" ({})", error);
        }
        // A failure while the body arrives, such as a timeout or an oversized document, counts as
        // an invalid document. An HTTP error status stays a fetch error even then, because the
        // server refused the request.
        if (t.reading_body && code != CURLE_HTTP_RETURNED_ERROR) return base::unexpected(invalid(description));
        return base::unexpected(locale::translate("manifest-error-fetch", {{"error", std::move(description)}}));
    }
    // The same plain HTTP permission covers the manifest's address and the download addresses
    // inside it.
    return parse_manifest(t.body, allow_insecure_http, platform::is_arm64_machine());
}

// The job is held by value, so the texts that fetch_manifest views last through the blocking call.
// Success and failure both go back as one ManifestResult.
void run_manifest_fetch(ManifestFetchJob job) {
    job.tasks.send(task::ManifestResult{
        task::outcome(fetch_manifest(job.manifest_url, job.allow_insecure_http, job.timings, job.ca_file))});
}

}  // namespace tovik::games
