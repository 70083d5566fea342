#pragma once
// The work of the connection task: one request round trip, the handling of one request with the
// server context, the sign-out exchange, and the task's loop over the request channel.
#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/channel.hpp"
#include "networking/connection.hpp"
#include "networking/request_channel.hpp"
#include "networking/rules.hpp"

namespace tovik::networking {

// The server chosen by the last request that names one; never cleared.
struct ServerContext {
    std::string host;
    std::uint16_t port = 0;
};

// True for the four requests the server can answer with a session: they carry the device report.
bool needs_device_report(const protocol::ClientMessage& message);

// Connect, hello, [device report], the request, the reply, close.
asio::awaitable<RoundTripOutcome> request_round_trip(protocol::ClientMessage message, std::string host,
                                                     std::uint16_t port, const ConnectionSettings& settings);

// Carries out one request; no answer for Cancel and Logout.
asio::awaitable<std::optional<AuthNetworkResponse>> handle_network_request(NetworkRequest request,
                                                                           std::optional<ServerContext>& context,
                                                                           const ConnectionSettings& settings);

// The task's loop; ends when every request sender is gone.
asio::awaitable<void> connection_task(RequestReceiver requests, engine::Sender<AuthNetworkResponse> responses,
                                      std::shared_ptr<std::atomic<bool>> retrying, ConnectionSettings settings);

}  // namespace tovik::networking
