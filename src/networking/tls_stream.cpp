/*
 * Turns OpenSSL's non-blocking calls into coroutines over an Asio socket. Handshake, reads, writes
 * and the close notification all pass through one retry loop, which runs the call, asks OpenSSL
 * what it is waiting for, waits for the socket and tries again. A shared abort flag lets a
 * watchdog end that loop from outside, and close() lowers it again for its own last step.
 * OpenSSL's error queue belongs to the thread, not to the stream, so it is emptied around the
 * calls to keep one failure from being read as another.
 */
#include "networking/tls_stream.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "networking/pinning.hpp"
#include "networking/watchdog.hpp"

namespace tovik::networking {
namespace {

using asio::awaitable;
using asio::redirect_error;
using asio::use_awaitable;

// Recognises the peer's end of stream in three forms: a close notification, a system-call error
// with nothing in the queue or errno, and the library's own EOF reason. The second form means
// something only because drive() clears both the queue and errno before the call.
bool is_unexpected_eof(int ssl_error) {
    if (ssl_error == SSL_ERROR_ZERO_RETURN) return true;
    if (ssl_error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && errno == 0) return true;
    if (ssl_error == SSL_ERROR_SSL) {
        unsigned long e = ERR_peek_last_error();
        if (ERR_GET_LIB(e) == ERR_LIB_SSL && ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING) return true;
    }
    return false;
}

}  // namespace

std::string tls_error_description(int ssl_error) {
    unsigned long code = ERR_peek_last_error();
    if (code != 0) {
        // The code is a copy, so it can still be looked up after the queue is cleared. The buffer
        // serves as the fallback for codes that have no reason text.
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        ERR_clear_error();
        const char* reason = ERR_reason_error_string(code);
        return reason ? std::string(reason) : std::string(buf);
    }
    if (ssl_error == SSL_ERROR_SYSCALL && errno != 0) return std::strerror(errno);
    if (ssl_error == SSL_ERROR_SYSCALL) return "unexpected end of file";
    return fmt::format("TLS error {}", ssl_error);
}

void SslDeleter::operator()(ssl_st* ssl) const noexcept { SSL_free(ssl); }
void SslCtxDeleter::operator()(ssl_ctx_st* ctx) const noexcept { SSL_CTX_free(ctx); }

ServerStream::ServerStream(asio::ip::tcp::socket socket, std::unique_ptr<ssl_ctx_st, SslCtxDeleter> ctx,
                           std::unique_ptr<ssl_st, SslDeleter> ssl,
                           std::shared_ptr<PinnedServerVerification> verification)
    : socket_(std::move(socket)), ctx_(std::move(ctx)), ssl_(std::move(ssl)), verification_(std::move(verification)) {}

ServerStream::~ServerStream() = default;

// Cancelling alone would miss a wait that has already completed but not yet resumed its coroutine;
// the flag stops drive() in that case too.
void ServerStream::abort() {
    aborted_ = true;
    asio::error_code ignored;
    socket_.cancel(ignored);
}

// Repeats a non-blocking TLS operation, waiting for the socket whenever the library asks to.
template <class Op>
awaitable<IoStatus> ServerStream::drive(Op op) {
    for (;;) {
        if (aborted_) co_return IoStatus{IoStatus::Kind::Error, "operation aborted"};
        // SSL_get_error also looks at the thread's error queue, so an entry left by an earlier
        // call could make a plain "want read" look like a fatal error.
        ERR_clear_error();
        errno = 0;
        int r = op();
        if (r > 0) co_return IoStatus{};
        int err = SSL_get_error(ssl_.get(), r);
        asio::ip::tcp::socket::wait_type wait;
        // The direction follows what OpenSSL asks for, not what the caller is doing: a write may
        // have to wait for incoming data, and a read for room to send.
        if (err == SSL_ERROR_WANT_READ) {
            wait = asio::ip::tcp::socket::wait_read;
        } else if (err == SSL_ERROR_WANT_WRITE) {
            wait = asio::ip::tcp::socket::wait_write;
        } else if (is_unexpected_eof(err)) {
            ERR_clear_error();
            co_return IoStatus{IoStatus::Kind::EndOfStream, "unexpected end of file"};
        } else {
            co_return IoStatus{IoStatus::Kind::Error, tls_error_description(err)};
        }
        asio::error_code ec;
        co_await socket_.async_wait(wait, redirect_error(use_awaitable, ec));
        // Tested before ec, so an abort is described the same way whether the wait was cancelled
        // or had just succeeded.
        if (aborted_) co_return IoStatus{IoStatus::Kind::Error, "operation aborted"};
        if (ec) co_return IoStatus{IoStatus::Kind::Error, ec.message()};
    }
}

awaitable<IoStatus> ServerStream::handshake() {
    co_return co_await drive([this] { return SSL_connect(ssl_.get()); });
}

// Succeeds only when the whole span is filled; an empty span succeeds without touching the
// connection. If 10 bytes are wanted and 4 arrive, got becomes 4 and the next call asks for 6 at
// offset 4. On failure the bytes already read stay in out.
awaitable<IoStatus> ServerStream::read_exact(std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
        std::size_t n = 0;
        IoStatus s = co_await drive([&] { return SSL_read_ex(ssl_.get(), out.data() + got, out.size() - got, &n); });
        if (!s.ok()) co_return s;
        got += n;
    }
    co_return IoStatus{};
}

awaitable<IoStatus> ServerStream::write_all(std::span<const std::uint8_t> data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // sent moves only after a successful call, so a retry inside drive() repeats the same
        // pointer and length, as OpenSSL requires of an interrupted write.
        std::size_t n = 0;
        IoStatus s =
            co_await drive([&] { return SSL_write_ex(ssl_.get(), data.data() + sent, data.size() - sent, &n); });
        if (!s.ok()) co_return s;
        // Without this a successful write of nothing would repeat the loop forever.
        if (n == 0) co_return IoStatus{IoStatus::Kind::Error, "write zero"};
        sent += n;
    }
    co_return IoStatus{};
}

awaitable<void> ServerStream::close(Duration limit) {
    // After a time limit has fired the flag is still set, and drive() would return before sending
    // the close notification.
    aborted_ = false;
    if (socket_.is_open()) {
        // Limits the notification through the same abort() path. SSL_shutdown returns 0 when its
        // notification is sent but the peer's has not come; the lambda below maps that to 1, since
        // drive() takes 0 for a failure.
        Watchdog watchdog(socket_.get_executor(), limit, [this] { abort(); });
        // One call sends the close notification; the peer's answer is not waited for.
        if (SSL_is_init_finished(ssl_.get())) co_await drive([this] { return SSL_shutdown(ssl_.get()) >= 0 ? 1 : -1; });
        asio::error_code ignored;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
    }
    ERR_clear_error();
}

}  // namespace tovik::networking
