/*
 * Gives a blocking libcurl transfer its own time limit for each phase and a cap on the body size.
 * The callbacks share one PhasedGet: on_request and on_header move its deadline forward, on_body
 * collects the data, and on_progress ends the transfer once a deadline has passed. The flags they
 * set tell the caller why it ended.
 */
#include "networking/phased_get.hpp"

#include <string_view>

namespace tovik::networking {
namespace {

using Clock = PhasedGet::Clock;

int on_request(void* user, char*, char*, int, int) {
    auto& t = *static_cast<PhasedGet*>(user);
    // libcurl calls this once the connection is ready and before the request goes out, so
    // connecting does not use up the wait for the answer.
    t.deadline = Clock::now() + t.phase_limit;
    return CURL_PREREQFUNC_OK;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<PhasedGet*>(user);
    const std::string_view line(data, size * count);
    // libcurl delivers one header line per call, and the empty line closes the head. Status 200 or
    // 404 starts the body phase with a fresh deadline; 100 or 301 leaves the old one running.
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        // A redirect's or an interim answer's head is not the response: the wait goes on.
        if (status >= 200 && !(status >= 300 && status < 400)) {
            t.reading_body = true;
            t.deadline = Clock::now() + t.phase_limit;
        }
    }
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<PhasedGet*>(user);
    const std::size_t n = size * count;
    // The body never grows past the limit, so the subtraction cannot wrap. With a limit of 100 and
    // 90 bytes held, 10 more fit and 11 are refused.
    if (n > t.body_limit - t.body.size()) {
        t.body_too_large = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    t.body.append(data, n);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<PhasedGet*>(user);
    const auto now = Clock::now();
    if (t.connect_deadline && now >= *t.connect_deadline) {
        // libcurl records the local port once the TCP connection stands, while its connect time
        // waits for the TLS handshake as well.
        long local_port = 0;
        curl_easy_getinfo(t.curl, CURLINFO_LOCAL_PORT, &local_port);
        // With a port known, TCP is up, so a slow TLS handshake is not counted as a failed connect
        // and only the deadline below applies.
        if (local_port == 0) {
            t.connect_timed_out = true;
            return 1;
        }
    }
    if (now < t.deadline) return 0;
    t.timed_out = true;
    return 1;
}

}  // namespace

// get.curl must be set already, and get must stay at the same address until detach_phased_get,
// because libcurl keeps plain pointers to it.
void attach_phased_get(PhasedGet& get) {
    CURL* curl = get.curl;
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_request);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &get);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &get);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &get);
    // libcurl leaves progress calls off by default, and without them no deadline would be checked.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &get);
}

// Clears only the data pointers. The callbacks stay installed and dereference them, so
// attach_phased_get must run again before the handle's next transfer.
void detach_phased_get(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
}

}  // namespace tovik::networking
