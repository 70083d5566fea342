#pragma once
// The game side's HTTPS transfers (the manifest, the game package, the launcher update): one
// libcurl easy handle, cleaned up when it goes, and the settings every such transfer shares.
#include <curl/curl.h>

#include <chrono>
#include <string>

namespace tovik::games {

struct CurlHandle {
    // libcurl's process-wide start happens once, before the first handle.
    CurlHandle();
    ~CurlHandle() {
        if (curl) curl_easy_cleanup(curl);
    }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* curl = nullptr;
};

// HTTPS only (plain HTTP too when allowed), redirects to the same protocols up to `redirect_limit`,
// an HTTP error status as a failure, the connect limit, the failure details into `error_buffer`
// (CURL_ERROR_SIZE bytes), and `ca_file` as the only authority when it is named. `url` and
// `ca_file` must outlive the transfer.
void configure_https(CURL* curl, const std::string& url, bool allow_insecure_http, long redirect_limit,
                     std::chrono::milliseconds connect_limit, const std::string& ca_file, char* error_buffer);

}  // namespace tovik::games
