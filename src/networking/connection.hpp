#pragma once
// Opening a TLS 1.3 connection to the login server whose certificate must match the pin, and the
// hello that starts every exchange on it. There is no other path to the server.
#include <asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "networking/errors.hpp"
#include "networking/pinning.hpp"
#include "networking/timings.hpp"
#include "networking/tls_stream.hpp"

namespace tovik::networking {

// What a connection needs besides host and port. The pin is the compiled one unless a caller
// (a test against a server whose certificate was made a moment ago) names another; there is no
// value that accepts every certificate.
struct ConnectionSettings {
    std::string pin{server_cert_pin()};
    NetworkTimings timings{};
};

asio::awaitable<Result<ServerStream>> connect_tls(std::string host, std::uint16_t port,
                                                  const ConnectionSettings& settings);
asio::awaitable<Result<Done>> send_hello(ServerStream& stream);

}  // namespace tovik::networking
