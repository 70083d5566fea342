#pragma once
// Every time limit of the login-server connection in one record, so tests can run them in
// milliseconds. The defaults are the production values.
#include <chrono>
#include <cstddef>

namespace tovik::networking {

using Duration = std::chrono::steady_clock::duration;

struct NetworkTimings {
    Duration connect = std::chrono::seconds(10);  // name resolution and TCP together
    Duration tls_handshake = std::chrono::seconds(10);
    Duration round_trip = std::chrono::seconds(30);  // hello to reply, from the connection up
    Duration logout = std::chrono::seconds(10);
    Duration status_exchange = std::chrono::seconds(10);
    Duration background_exchange = std::chrono::seconds(25);
    Duration close = std::chrono::seconds(2);
    Duration retry = std::chrono::seconds(15);
    Duration legal_connect = std::chrono::seconds(10);  // TLS handshake included
    // Once for the wait from the request to the response head, and once more for the body.
    Duration legal_request = std::chrono::seconds(20);
    // A legal document longer than this is not one; the answer is not held in memory past it.
    std::size_t legal_body_limit = 4 * 1024 * 1024;
};

}  // namespace tovik::networking
