#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tovik::networking {

// One GET whose wait for the response head and whose body each have a limit of their own, which
// libcurl has no option for: the deadline moves when the request goes out and again when the
// response head is complete, and the progress callback, which libcurl calls at least once a second
// even when nothing arrives, ends the transfer past it. The body is kept up to `body_limit` bytes;
// a longer one ends the transfer.
struct PhasedGet {
    using Clock = std::chrono::steady_clock;

    CURL* curl = nullptr;
    Clock::duration phase_limit{};
    std::size_t body_limit = 0;
    Clock::time_point deadline = Clock::time_point::max();
    // The TCP connection's own limit, where libcurl's connect limit is left to the TLS handshake.
    std::optional<Clock::time_point> connect_deadline;
    bool reading_body = false;
    bool timed_out = false;
    bool connect_timed_out = false;
    bool body_too_large = false;
    std::string body;
};

// Points the request, head, body and progress callbacks of `get.curl` at `get`, which must outlive
// the transfer; `detach_phased_get` leaves nothing of it in a handle that is used again.
void attach_phased_get(PhasedGet& get);
void detach_phased_get(CURL* curl);

}  // namespace tovik::networking
