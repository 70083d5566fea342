/*
 * Prepares libcurl for the game side's transfers: CurlHandle makes the easy handle and
 * configure_https puts the shared settings on it.
 */
#include "games/curl_handle.hpp"

#include <mutex>

namespace tovik::games {

CurlHandle::CurlHandle() {
    // Threads making their first handles together wait here until the one global start is done.
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl = curl_easy_init();
}

void configure_https(CURL* curl, const std::string& url, bool allow_insecure_http, long redirect_limit,
                     std::chrono::milliseconds connect_limit, const std::string& ca_file, char* error_buffer) {
    const char* protocols = allow_insecure_http ? "https,http" : "https";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, redirect_limit);
    // The same list binds redirects, so an https address cannot lead to plain http unless
    // allow_insecure_http is set.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_limit.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
}

}  // namespace tovik::games
