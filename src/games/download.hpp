#pragma once
// The game package's download into the launcher's downloads folder: an earlier download that still
// matches the manifest is reused, otherwise the package is streamed over HTTPS into a partial file,
// hashed on the way, and kept only when its size, digest and signature agree with the release.
// The job body, run_download_task, is declared with the other job bodies in games/jobs.hpp.
#include <curl/curl.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "games/library.hpp"
#include "games/timings.hpp"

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

// libcurl's process-wide start, once, before the first handle of a package transfer.
void init_curl_once();

// The settings every package transfer shares: HTTPS only (plain HTTP too when allowed), redirects
// to the same protocols up to the limit, an HTTP error status as a failure, the connect limit and
// the low-speed rule with no limit on the whole transfer, 64 KiB pieces, the failure details into
// `error_buffer` (CURL_ERROR_SIZE bytes), and `ca_file` as the only authority when it is named.
void configure_package_transfer(CURL* curl, const std::string& url, bool allow_insecure_http,
                                const GameTimings& timings, const std::string& ca_file, char* error_buffer);

// libcurl's text for a failed transfer, followed by its details in parentheses when it gave any.
[[nodiscard]] std::string curl_description(CURLcode code, const char* error);

}  // namespace tovik::games
