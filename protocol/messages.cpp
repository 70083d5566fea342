/*
 * Turns client and server messages into frames, frames back into messages, and messages into log
 * text. Frames go through codec::MessageSet, printing through format::to_string.
 */
#include "protocol/messages.hpp"

#include "protocol/codec.hpp"
#include "protocol/format.hpp"

namespace protocol {

base::SecretBytes encode_client_message(const ClientMessage& message) {
    // The frame is built directly in the storage of the returned buffer, so this function makes no
    // plain copy of it.
    base::SecretBytes out;
    codec::MessageSet<ClientMessage>::encode(message, out.storage());
    return out;
}

std::optional<ServerMessage> decode_server_message(std::span<const std::uint8_t> payload) {
    return codec::MessageSet<ServerMessage>::decode(payload);
}

std::string format_server_message(const ServerMessage& message) { return format::to_string(message); }

std::vector<std::uint8_t> encode_server_message(const ServerMessage& message) {
    // The encoder writes to a wire::Buf, so the frame is copied once into the vector returned.
    wire::Buf out;
    codec::MessageSet<ServerMessage>::encode(message, out);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::optional<ClientMessage> decode_client_message(std::span<const std::uint8_t> payload) {
    return codec::MessageSet<ClientMessage>::decode(payload);
}

std::string format_client_message(const ClientMessage& message) { return format::to_string(message); }

}  // namespace protocol
