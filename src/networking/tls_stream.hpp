#pragma once
// One TLS client stream over one TCP connection, driven by the asynchronous runtime: the socket is
// non-blocking and every TLS call that would block waits for the socket and is repeated.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "networking/timings.hpp"

struct ssl_st;
struct ssl_ctx_st;

namespace tovik::networking {

class PinnedServerVerification;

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

// The description of the last TLS error on this thread's queue, or of errno.
std::string tls_error_description(int ssl_error);

// Lives for one exchange and is closed by its user.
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
    // The context's certificate check points at it, so it lives as long as the context.
    std::shared_ptr<PinnedServerVerification> verification_;
    bool aborted_ = false;
};

}  // namespace tovik::networking
