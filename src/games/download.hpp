#pragma once
// The game package's download into the launcher's downloads folder: an earlier download that still
// matches the manifest is reused, otherwise the package is streamed over HTTPS into a partial file,
// hashed on the way, and kept only when its size, digest and signature agree with the release.
// The job body, run_download_task, is declared with the other job bodies in games/jobs.hpp.
#include <curl/curl.h>

#include <cstdint>
#include <filesystem>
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

// "downloads" in the launcher data folder.
[[nodiscard]] std::filesystem::path downloads_dir();

// The release's version with every character other than an ASCII letter, digit, '-' or '.'
// replaced by one '_'.
[[nodiscard]] std::string file_safe_version(std::string_view version);

// "{id}-{file-safe version}-{arch}.zip" in `folder`, and the same name ending in "zip.part" for the
// transfer.
[[nodiscard]] std::filesystem::path package_path(const std::filesystem::path& folder, const ManifestRelease& release);
[[nodiscard]] std::filesystem::path partial_path(const std::filesystem::path& package);

// A digest text matches the manifest's when both have the same length and agree with ASCII letter
// case ignored.
[[nodiscard]] bool digest_matches(std::string_view digest_text, std::string_view manifest_sha256);

// The settings every package transfer shares: HTTPS only (plain HTTP too when allowed), redirects
// to the same protocols up to the limit, an HTTP error status as a failure, the connect limit and
// the low-speed rule with no limit on the whole transfer, 64 KiB pieces, the failure details into
// `error_buffer` (CURL_ERROR_SIZE bytes), and `ca_file` as the only authority when it is named.
void configure_package_transfer(CURL* curl, const std::string& url, bool allow_insecure_http,
                                const GameTimings& timings, const std::string& ca_file, char* error_buffer);

// One package streamed by libcurl into a file of its own, for the game download and the launcher
// update alike: the file is made once the head of the final, successful response is in (so an
// answer that fails leaves nothing), and every piece of the body is written and hashed.
struct PackageStream {
    CURL* curl = nullptr;
    // The release's size (0: unknown): the total to report against when the response states no
    // length, and the most the body may bring; a longer one ends the transfer at once.
    std::uint64_t release_size = 0;
    // Makes the file, or gives the finished failure text.
    std::function<base::Result<platform::OutputFile, std::string>()> open;
    // The finished failure text for the system's text of a failed write.
    std::function<std::string(std::string)> write_failed;
    // After each piece: the bytes received so far and the expected total (0: unknown).
    std::function<void(std::uint64_t, std::uint64_t)> progress;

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

}  // namespace tovik::games
