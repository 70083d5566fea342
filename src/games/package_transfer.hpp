#pragma once
// One package streamed over HTTPS into a file of its own, for the game download and the launcher
// update alike, and the proof that what came is the release: its digest and the release's
// signature over it.
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "games/library.hpp"
#include "games/package_crypto.hpp"
#include "games/timings.hpp"
#include "platform/safe_files.hpp"

namespace tovik::games {

// The piece a package is received and read back in.
inline constexpr std::size_t package_piece_size = 64 * 1024;

// A digest text matches the manifest's when both have the same length and agree with ASCII letter
// case ignored.
[[nodiscard]] bool digest_matches(std::string_view digest_text, std::string_view manifest_sha256);

// The digest is the release's ("install-error-corrupted" otherwise) and the release's signature over
// it holds (its refusal text otherwise), checked in that order.
[[nodiscard]] base::Result<void, std::string> prove_package(const Sha256Digest& digest,
                                                            const ManifestRelease& release);

// The settings every package transfer shares: HTTPS only (plain HTTP too when allowed), redirects
// to the same protocols up to the limit, an HTTP error status as a failure, the connect limit and
// the low-speed rule with no limit on the whole transfer, 64 KiB pieces, the failure details into
// `error_buffer` (CURL_ERROR_SIZE bytes), and `ca_file` as the only authority when it is named.
void configure_package_transfer(CURL* curl, const std::string& url, bool allow_insecure_http,
                                const GameTimings& timings, const std::string& ca_file, char* error_buffer);

// One transfer: where from, the stream's callbacks, and the finished texts of its failures.
struct PackageTransfer {
    std::string url;
    bool allow_insecure_http = false;
    GameTimings timings;
    std::string ca_file;  // empty: the system's authorities
    // The release's size (0: unknown): the total to report against when the response states no
    // length, and the most the body may bring; a longer one ends the transfer at once.
    std::uint64_t release_size = 0;
    // Makes the file, or gives the finished failure text.
    std::function<base::Result<platform::OutputFile, std::string>()> open;
    // The finished failure text for the system's text of a failed write or close of the file.
    std::function<std::string(std::string)> write_failed;
    // After each piece: the bytes received so far and the expected total (0: unknown).
    std::function<void(std::uint64_t, std::uint64_t)> progress;
    // libcurl's description of a failure before the response's head (the request failed) and
    // after it (the connection was lost while the body came in).
    std::function<std::string(std::string)> request_failed;
    std::function<std::string(std::string)> connection_lost;
};

// One package streamed by libcurl into a file of its own: the file is made once the head of the
// final, successful response is in (so an answer that fails leaves nothing), and every piece of the
// body is written and hashed.
struct PackageStream {
    CURL* curl = nullptr;
    const PackageTransfer* transfer = nullptr;  // its size limit, file and callbacks

    std::optional<platform::OutputFile> file;
    std::uint64_t expected = 0;
    std::uint64_t received = 0;
    Sha256 hash;
    std::optional<std::string> failure;  // finished text of a failure inside a callback

    bool open_file();
    // Gives libcurl this stream's callbacks; the stream must stay in place until the transfer ends.
    void attach();
};

// libcurl's text for a failed transfer, followed by its details in parentheses when it gave any.
[[nodiscard]] std::string curl_description(CURLcode code, const char* error);

struct TransferredPackage {
    std::uint64_t received = 0;
    Sha256Digest digest{};
};

// Streams the package into the file `open` makes, closed before this returns; what came (its size
// and digest), or the finished failure text. A failure may leave the file, or part of it, behind.
[[nodiscard]] base::Result<TransferredPackage, std::string> transfer_package(const PackageTransfer& transfer);

}  // namespace tovik::games
