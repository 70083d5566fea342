#pragma once
// The frames that carry one protocol message each: a 32-bit little-endian length, then the
// message. Every exchange with the server reads and writes through these two operations.
#include <asio/awaitable.hpp>

#include <cstdint>

#include "networking/errors.hpp"
#include "networking/tls_stream.hpp"
#include "protocol/messages.hpp"

namespace tovik::networking {

inline constexpr std::uint32_t MAX_FRAME_LEN = 65536;

asio::awaitable<Result<Done>> write_frame(ServerStream& stream, const protocol::ClientMessage& message);
// Reads until a message that is not Ping, Pong or Kicked; answers each Ping with a Pong.
asio::awaitable<Result<protocol::ServerMessage>> exchange_frame(ServerStream& stream);

}  // namespace tovik::networking
