#include "games/download.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

#include "core/config/resources.hpp"
#include "core/locale/translate.hpp"
#include "games/curl_handle.hpp"
#include "games/jobs.hpp"
#include "games/manifest.hpp"
#include "games/package_crypto.hpp"
#include "platform/safe_files.hpp"

namespace tovik::games {

namespace fs = std::filesystem;

std::filesystem::path downloads_dir() { return core::launcher_data_dir() / "downloads"; }

std::string file_safe_version(std::string_view version) {
    std::string out;
    out.reserve(version.size());
    for (char c : version) {
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        out.push_back(kept ? c : '_');
    }
    return out;
}

std::filesystem::path package_path(const std::filesystem::path& folder, const ManifestRelease& release) {
    return folder / fmt::format("{}-{}-{}.zip", GameId::id_text, file_safe_version(release.version), release.arch);
}

std::filesystem::path partial_path(const std::filesystem::path& package) {
    fs::path partial = package;
    partial.replace_extension(".zip.part");
    return partial;
}

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

bool digest_matches(std::string_view digest_text, std::string_view manifest_sha256) {
    return digest_text.size() == manifest_sha256.size() &&
           std::equal(digest_text.begin(), digest_text.end(), manifest_sha256.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t block_size = 64 * 1024;

std::string failure(std::string_view key, std::string error) {
    return locale::translate(key, {{"error", std::move(error)}});
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int hex_value(char c) {
    const char l = ascii_lower(c);
    if (l >= '0' && l <= '9') return l - '0';
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

// The manifest's digest text, trimmed, as bytes; none when it is not hexadecimal pairs.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_value(text[i]);
        const int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return out;
}

// The file's digest, read in blocks; none when it cannot be opened or read.
std::optional<Sha256Digest> file_digest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    Sha256 hash;
    std::vector<char> buffer(block_size);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        hash.update(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), n));
    }
    if (in.bad() || !in.eof()) return std::nullopt;
    return hash.finish();
}

// An earlier download at the package path is kept when its digest is the manifest's and the
// manifest's signature over that digest holds; otherwise it is deleted. True when it is kept.
bool reuse_earlier_download(const fs::path& package, const ManifestRelease& release) {
    std::error_code ec;
    if (fs::symlink_status(package, ec).type() != fs::file_type::regular || ec) return false;
    const auto digest = file_digest(package);
    const bool digest_ok = digest && digest_matches(hex_digest(*digest), release.sha256);
    // The signature is checked whatever the digest gave.
    const auto manifest_bytes = decode_hex(release.sha256);
    const bool signature_ok = manifest_bytes && verify_package_signature(*manifest_bytes, release.signature);
    if (digest_ok && signature_ok) return true;
    (void)platform::remove_own_file(package);
    return false;
}

}  // namespace

bool PackageStream::open_file() {
    auto made = open();
    if (!made) {
        failure = std::move(made).error();
        return false;
    }
    file.emplace(std::move(*made));
    return true;
}

namespace {

std::string overrun_text(std::uint64_t received, std::uint64_t total) {
    return locale::translate("install-error-incomplete",
                             {{"received", static_cast<double>(received)}, {"total", static_cast<double>(total)}});
}

std::size_t on_stream_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<PackageStream*>(user);
    const std::string_view line(data, size * count);
    if (line != "\r\n" && line != "\n") return size * count;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // Interim answers and redirects are not the response; an error status ends the transfer.
    if (status < 200 || status >= 300 || t.file) return size * count;
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t.expected = length > 0 ? static_cast<std::uint64_t>(length) : t.release_size;
    // A stated length past the release's ends the transfer before any file is made.
    if (length > 0 && t.release_size != 0 && static_cast<std::uint64_t>(length) > t.release_size) {
        t.failure = overrun_text(static_cast<std::uint64_t>(length), t.release_size);
        return 0;
    }
    return t.open_file() ? size * count : 0;
}

std::size_t on_stream_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<PackageStream*>(user);
    const std::size_t n = size * count;
    // Checked before the piece is written: a server that sends more than the release's size
    // (whatever length it stated, or none) must not fill the disk.
    if (t.release_size != 0 && n > t.release_size - std::min(t.received, t.release_size)) {
        t.failure = overrun_text(t.received + n, t.release_size);
        return 0;
    }
    if (!t.file && !t.open_file()) return 0;
    if (auto written = t.file->write(std::span(reinterpret_cast<const std::byte*>(data), n)); !written) {
        t.failure = t.write_failed(std::move(written).error().message);
        return 0;  // libcurl ends the transfer with a write error
    }
    t.hash.update(std::span(reinterpret_cast<const std::uint8_t*>(data), n));
    t.received += n;
    if (t.progress) t.progress(t.received, t.expected);
    return n;
}

}  // namespace

void PackageStream::attach() {
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_stream_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_stream_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
}

std::string curl_description(CURLcode code, const char* error) {
    std::string description = curl_easy_strerror(code);
    if (error[0]) description += fmt::format(" ({})", error);
    return description;
}

void configure_package_transfer(CURL* curl, const std::string& url, bool allow_insecure_http,
                                const GameTimings& timings, const std::string& ca_file, char* error_buffer) {
    configure_https(curl, url, allow_insecure_http, timings.download_redirect_limit, timings.download_connect, ca_file,
                    error_buffer);
    // No limit on the whole transfer, which may take hours; a stalled one ends by its low speed.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, timings.download_low_speed_bytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timings.download_low_speed_time.count()));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(block_size));
}

namespace {

// Downloads and proves the package; the package path or the finished failure text.
std::variant<fs::path, std::string> download(const DownloadJob& job) {
    const ManifestRelease& release = job.release;
    if (auto allowed = require_https_url(release.url, job.allow_insecure_http); !allowed)
        return std::move(allowed).error();

    const fs::path folder = downloads_dir();
    const fs::path package = package_path(folder, release);
    if (reuse_earlier_download(package, release)) return package;

    std::error_code ec;
    if (auto made = platform::create_own_folder(folder); !made)
        return failure("install-error-downloads-dir", made.error().message);

    CurlHandle handle;
    if (!handle.curl) return std::string("the HTTPS client could not be created");
    CURL* curl = handle.curl;

    const fs::path partial_name = partial_path(package).filename();
    const fs::path partial = folder / partial_name;
    bool created = false;  // the partial file is this transfer's own, to delete on failure
    auto last_progress = Clock::now();
    PackageStream t;
    t.curl = curl;
    t.release_size = release.size;
    t.open = [&]() -> base::Result<platform::OutputFile, std::string> {
        auto made = platform::create_file_below(folder, partial_name, false);
        if (!made) return base::unexpected(failure("install-error-write-download", std::move(made).error().message));
        created = true;
        last_progress = Clock::now();
        return std::move(*made);
    };
    t.write_failed = [](std::string text) { return failure("install-error-disk-full", std::move(text)); };
    t.progress = [&](std::uint64_t received, std::uint64_t expected) {
        const auto now = Clock::now();
        if (expected == 0 || now < last_progress || now - last_progress < job.timings.download_progress_period) return;
        last_progress = now;
        const float fraction = static_cast<float>(received) / static_cast<float>(expected);
        job.tasks.send(task::DownloadProgress{std::min(fraction, 1.0f)});
    };

    char error[CURL_ERROR_SIZE] = {};
    configure_package_transfer(curl, release.url, job.allow_insecure_http, job.timings, job.ca_file, error);
    t.attach();

    const CURLcode code = curl_easy_perform(curl);
    // A response without a body still leaves its (empty) partial file to check.
    if (code == CURLE_OK && !t.file && !t.failure) (void)t.open_file();

    std::optional<std::string> failed = std::move(t.failure);
    if (!failed && code != CURLE_OK) {
        // Before the response there is no partial file: the request failed. After it, the
        // connection was lost while the body came in.
        failed =
            failure(t.file ? "install-error-connection-lost" : "install-error-download", curl_description(code, error));
    }
    if (t.file) {
        auto closed = t.file->close();
        t.file.reset();
        if (!closed && !failed) failed = failure("install-error-disk-full", std::move(closed).error().message);
    }
    auto discard = [&](std::string text) {
        if (created) (void)platform::remove_own_file(partial);
        return text;
    };
    if (failed) return discard(std::move(*failed));

    if (release.size != 0 && t.received != release.size)
        return discard(locale::translate("install-error-incomplete", {{"received", static_cast<double>(t.received)},
                                                                      {"total", static_cast<double>(release.size)}}));
    const Sha256Digest digest = t.hash.finish();
    if (!digest_matches(hex_digest(digest), release.sha256))
        return discard(locale::translate("install-error-corrupted"));
    if (auto signed_ok = verify_package_signature(digest, release.signature); !signed_ok)
        return discard(std::move(signed_ok).error());

    fs::rename(partial, package, ec);
    if (ec) return failure("install-error-finish-download", ec.message());
    job.tasks.send(task::DownloadProgress{1.0f});
    return package;
}

}  // namespace

void run_download_task(DownloadJob job) {
    auto result = download(job);
    job.tasks.send(task::DownloadFinished{std::move(result)});
}

}  // namespace tovik::games
