#pragma once
// One libcurl easy handle, cleaned up when it goes; shared by the game side's HTTPS transfers.
#include <curl/curl.h>

namespace tovik::games {

struct CurlHandle {
    CURL* curl = curl_easy_init();
    ~CurlHandle() {
        if (curl) curl_easy_cleanup(curl);
    }
    CurlHandle() = default;
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
};

}  // namespace tovik::games
