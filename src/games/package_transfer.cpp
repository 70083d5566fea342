#include "games/package_transfer.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <utility>

#include "base/ascii.hpp"
#include "core/locale/translate.hpp"
#include "games/curl_handle.hpp"

namespace tovik::games {

bool digest_matches(std::string_view digest_text, std::string_view manifest_sha256) {
    return base::iequals_ascii(digest_text, manifest_sha256);
}

base::Result<void, std::string> prove_package(const Sha256Digest& digest, const ManifestRelease& release) {
    if (!digest_matches(hex_digest(digest), release.sha256))
        return base::unexpected(locale::translate("install-error-corrupted"));
    return verify_package_signature(digest, release.signature);
}

bool PackageStream::open_file() {
    auto made = transfer->open();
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
    const std::uint64_t limit = t.transfer->release_size;
    t.expected = length > 0 ? static_cast<std::uint64_t>(length) : limit;
    // A stated length past the release's ends the transfer before any file is made.
    if (length > 0 && limit != 0 && static_cast<std::uint64_t>(length) > limit) {
        t.failure = overrun_text(static_cast<std::uint64_t>(length), limit);
        return 0;
    }
    return t.open_file() ? size * count : 0;
}

std::size_t on_stream_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<PackageStream*>(user);
    const std::size_t n = size * count;
    // Checked before the piece is written: a server that sends more than the release's size
    // (whatever length it stated, or none) must not fill the disk.
    const std::uint64_t limit = t.transfer->release_size;
    if (limit != 0 && n > limit - std::min(t.received, limit)) {
        t.failure = overrun_text(t.received + n, limit);
        return 0;
    }
    if (!t.file && !t.open_file()) return 0;
    if (auto written = t.file->write(std::span(reinterpret_cast<const std::byte*>(data), n)); !written) {
        t.failure = t.transfer->write_failed(std::move(written).error().message);
        return 0;  // libcurl ends the transfer with a write error
    }
    t.hash.update(std::span(reinterpret_cast<const std::uint8_t*>(data), n));
    t.received += n;
    if (t.transfer->progress) t.transfer->progress(t.received, t.expected);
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
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(package_piece_size));
}

base::Result<TransferredPackage, std::string> transfer_package(const PackageTransfer& transfer) {
    CurlHandle handle;
    if (!handle.curl) return base::unexpected(std::string("the HTTPS client could not be created"));
    PackageStream t;
    t.curl = handle.curl;
    t.transfer = &transfer;

    char error[CURL_ERROR_SIZE] = {};
    configure_package_transfer(handle.curl, transfer.url, transfer.allow_insecure_http, transfer.timings,
                               transfer.ca_file, error);
    t.attach();
    const CURLcode code = curl_easy_perform(handle.curl);
    // A response without a body still leaves its (empty) file to check.
    if (code == CURLE_OK && !t.file && !t.failure) (void)t.open_file();

    std::optional<std::string> failed = std::move(t.failure);
    if (!failed && code != CURLE_OK) {
        // Before the response's head there is no file: the request failed. After it, the
        // connection was lost while the body came in.
        failed = t.file ? transfer.connection_lost(curl_description(code, error))
                        : transfer.request_failed(curl_description(code, error));
    }
    if (t.file) {
        auto closed = t.file->close();
        t.file.reset();
        if (!closed && !failed) failed = transfer.write_failed(std::move(closed).error().message);
    }
    if (failed) return base::unexpected(std::move(*failed));
    return TransferredPackage{t.received, t.hash.finish()};
}

}  // namespace tovik::games
