#pragma once
// Entry points of the protocol library. Included at the end of the generated
// "protocol/messages.hpp", so that header is all a caller needs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/version.hpp"
#include "protocol/secret.hpp"

namespace protocol {

inline constexpr std::uint16_t PROTOCOL_VERSION = 4;
// Names the program and its version in the greeting.
inline std::string client_id() { return "tovik-launcher/" + std::string(base::program_version()); }

// The payload of one frame. The buffer is wiped when released: client messages carry passwords,
// codes, tickets and tokens.
base::SecretBytes encode_client_message(const ClientMessage& message);

// The whole payload must be exactly one message; any fault gives std::nullopt, without detail.
std::optional<ServerMessage> decode_server_message(std::span<const std::uint8_t> payload);

// One line for logs; credentials print as a mask.
std::string format_server_message(const ServerMessage& message);

// The other direction, for test servers and tools.
std::vector<std::uint8_t> encode_server_message(const ServerMessage& message);
std::optional<ClientMessage> decode_client_message(std::span<const std::uint8_t> payload);
std::string format_client_message(const ClientMessage& message);

}  // namespace protocol
