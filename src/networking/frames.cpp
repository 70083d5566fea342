/*
 * Moves whole protocol messages over the server stream, each behind a four-byte length.
 * write_frame sends one message; exchange_frame calls read_frame until a message arrives that
 * concerns the caller, dealing with keep-alive and kicks on the way. Failures of the stream, the
 * length or the decoding come back as a ConnectionError with translated text.
 */
#include "networking/frames.hpp"

#include <algorithm>

#include "core/locale/translate.hpp"

namespace tovik::networking {
namespace {

using asio::awaitable;
using locale::translate;

awaitable<Result<protocol::ServerMessage>> read_frame(ServerStream& stream) {
    std::uint8_t head[4];
    IoStatus s = co_await stream.read_exact(head);
    // Tested before the general failure so that a close between frames reads as the server
    // closing; an end inside the payload is reported as a failed connection.
    if (s.kind == IoStatus::Kind::EndOfStream)
        co_return base::unexpected(ConnectionError::refused(translate("network-server-closed")));
    if (!s.ok()) co_return base::unexpected(connection_failed_error(s.description));
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would
    // reach the sign bit at 24. Bytes 2C 01 00 00 give 300.
    const std::uint32_t len = static_cast<std::uint32_t>(head[0]) | (static_cast<std::uint32_t>(head[1]) << 8) |
                              (static_cast<std::uint32_t>(head[2]) << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
    // Checked before the resize, so a received length can never ask for more than MAX_FRAME_LEN
    // bytes.
    if (len == 0 || len > MAX_FRAME_LEN)
        co_return base::unexpected(ConnectionError::refused(translate("network-invalid-response")));
    // Server messages carry tokens and tickets, so the payload is wiped too.
    base::SecretBytes payload;
    payload.storage().resize(len);
    s = co_await stream.read_exact({payload.data(), payload.size()});
    if (!s.ok()) co_return base::unexpected(connection_failed_error(s.description));
    auto message = protocol::decode_server_message({payload.data(), payload.size()});
    if (!message) co_return base::unexpected(ConnectionError::refused(translate("network-invalid-response")));
    co_return std::move(*message);
}

}  // namespace

awaitable<Result<Done>> write_frame(ServerStream& stream, const protocol::ClientMessage& message) {
    base::SecretBytes payload = protocol::encode_client_message(message);
    if (payload.size() > 0xFFFFFFFFull)
        co_return base::unexpected(ConnectionError::refused(translate("network-message-too-large")));
    // One buffer for the length and the payload, wiped when it goes away: it may carry a password.
    base::SecretBytes frame;
    frame.storage().resize(payload.size() + 4);
    const auto len = static_cast<std::uint32_t>(payload.size());
    // Lowest byte first, the mirror of read_frame: 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) frame.data()[i] = static_cast<std::uint8_t>(len >> (8 * i));
    std::copy(payload.data(), payload.data() + payload.size(), frame.data() + 4);
    // Wiped before the write suspends, so only the frame buffer holds the message while waiting.
    payload.wipe();
    IoStatus s = co_await stream.write_all({frame.data(), frame.size()});
    // Wiped before the status is looked at, so success and failure both leave it cleared.
    frame.wipe();
    if (!s.ok()) co_return base::unexpected(connection_failed_error(s.description));
    co_return Done{};
}

awaitable<Result<protocol::ServerMessage>> exchange_frame(ServerStream& stream) {
    namespace server = protocol::server;
    for (;;) {
        auto frame = co_await read_frame(stream);
        if (!frame) co_return base::unexpected(std::move(frame).error());
        auto& message = *frame;
        if (auto* ping = std::get_if<server::Ping>(&message)) {
            // The pong repeats the ping's nonce. It is a named local because write_frame takes a
            // reference, which must stay valid while that call is suspended.
            const protocol::ClientMessage pong{protocol::client::Pong{ping->nonce}};
            auto w = co_await write_frame(stream, pong);
            if (!w) co_return base::unexpected(std::move(w).error());
            continue;
        }
        if (std::holds_alternative<server::Pong>(message)) continue;
        if (auto* kicked = std::get_if<server::Kicked>(&message))
            co_return base::unexpected(kicked_error(kicked->reason));
        // message is a reference into frame, so without the move the whole message would be
        // copied.
        co_return std::move(message);
    }
}

}  // namespace tovik::networking
