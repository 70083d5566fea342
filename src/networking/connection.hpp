#pragma once
// One TLS 1.3 connection to the login server whose certificate must match the pin, the frames
// that carry one protocol message each, the hello, and the orderly close. Every exchange with the
// server goes through these; there is no other path to it.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "networking/errors.hpp"
#include "networking/timings.hpp"
#include "protocol/messages.hpp"

struct ssl_st;
struct ssl_ctx_st;

namespace tovik::networking {

inline constexpr std::uint32_t MAX_FRAME_LEN = 65536;

// The compiled-in fingerprint of the login server's certificate (the SERVER_CERT_PIN build setting).
std::string_view server_cert_pin();

// What a connection needs besides host and port. The pin is the compiled one unless a caller
// (a test against a server whose certificate was made a moment ago) names another; there is no
// value that accepts every certificate.
struct ConnectionSettings {
    std::string pin{server_cert_pin()};
    NetworkTimings timings{};
};

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// The server-certificate check: the SHA-256 of the end-entity certificate against the pins. The
// chain, the dates and the name are not examined; the handshake signatures are still verified by
// the TLS library with the algorithms below.
class PinnedServerVerification {
public:
    explicit PinnedServerVerification(std::string_view pin_text);

    std::vector<std::string> pins;  // 64 lower-case hexadecimal characters each
    bool accept_any = false;        // nothing sets it
    std::vector<std::string> algorithms;

    // Logs the warning with the fingerprint when no pin matches.
    bool check_end_entity(std::span<const std::uint8_t> der) const;
    std::string describe() const;
    // TLS SignatureScheme code points, in preference order.
    static const std::vector<std::uint16_t>& supported_schemes();
};

// The outcome of one read or write on the stream.
struct IoStatus {
    enum class Kind { Ok, EndOfStream, Error };
    Kind kind = Kind::Ok;
    std::string description;
    bool ok() const { return kind == Kind::Ok; }
};

struct SslDeleter {
    void operator()(ssl_st* ssl) const noexcept;
};
struct SslCtxDeleter {
    void operator()(ssl_ctx_st* ctx) const noexcept;
};

// One TLS client stream over one TCP connection; lives for one exchange and is closed by its user.
class ServerStream {
public:
    ServerStream(asio::ip::tcp::socket socket, std::unique_ptr<ssl_ctx_st, SslCtxDeleter> ctx,
                 std::unique_ptr<ssl_st, SslDeleter> ssl, std::shared_ptr<PinnedServerVerification> verification);
    ServerStream(ServerStream&&) noexcept = default;
    ServerStream& operator=(ServerStream&&) noexcept = default;
    ~ServerStream();

    asio::awaitable<IoStatus> handshake();
    asio::awaitable<IoStatus> read_exact(std::span<std::uint8_t> out);
    asio::awaitable<IoStatus> write_all(std::span<const std::uint8_t> data);
    // Close notification, then shutting the sending direction, within the limit; the outcome is
    // ignored and the socket released.
    asio::awaitable<void> close(Duration limit);
    // Cancels what is pending and fails every later wait (a time limit ran out).
    void abort();
    asio::any_io_executor executor() { return socket_.get_executor(); }

private:
    template <class Op>
    asio::awaitable<IoStatus> drive(Op op);
    asio::ip::tcp::socket socket_;
    std::unique_ptr<ssl_ctx_st, SslCtxDeleter> ctx_;
    std::unique_ptr<ssl_st, SslDeleter> ssl_;
    std::shared_ptr<PinnedServerVerification> verification_;
    bool aborted_ = false;
};

// Runs on_fire when the limit passes before the watchdog is destroyed.
class Watchdog {
public:
    Watchdog(const asio::any_io_executor& executor, Duration limit, std::function<void()> on_fire);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    bool fired() const { return state_->fired; }

private:
    struct State {
        bool active = true;
        bool fired = false;
        std::function<void()> on_fire;
    };
    std::shared_ptr<State> state_;
    asio::steady_timer timer_;
};

asio::awaitable<Result<ServerStream>> connect_tls(std::string host, std::uint16_t port,
                                                  const ConnectionSettings& settings);
asio::awaitable<Result<Done>> write_frame(ServerStream& stream, const protocol::ClientMessage& message);
// Reads until a message that is not Ping, Pong or Kicked; answers each Ping with a Pong.
asio::awaitable<Result<protocol::ServerMessage>> exchange_frame(ServerStream& stream);
asio::awaitable<Result<Done>> send_hello(ServerStream& stream);

}  // namespace tovik::networking
