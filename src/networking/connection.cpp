/*
 * Opens the pinned TLS 1.3 connection to the login server and makes the first exchange on it.
 * connect_tls checks the host text, prepares the TLS context, resolves the name, tries the
 * addresses in turn and runs the handshake, handing back a ServerStream that owns the socket and
 * the TLS objects. send_hello comes next, before any other message on that stream. Failures come
 * back as error values: refused for an unusable host, unreachable for a connection that could not
 * be made or ran out of time.
 */
#include "networking/connection.hpp"

#include <openssl/ssl.h>

#include <asio/ip/address.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <cctype>

#include "base/utf8.hpp"

#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "networking/frames.hpp"
#include "networking/watchdog.hpp"
#include "platform/process_info.hpp"

namespace tovik::networking {
namespace {

using asio::awaitable;
using asio::redirect_error;
using asio::use_awaitable;
using locale::FluentArgs;
using locale::translate;

constexpr const char* kCipherSuites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kGroups = "X25519:P-256:P-384";

// A DNS name as TLS accepts it for server name indication: labels of letters, digits, '-' or '_'.
bool is_dns_name(std::string_view host) {
    // 253 and 63 are the DNS length limits for a whole name and for one label. One trailing dot,
    // the root label, is dropped before the labels are checked.
    if (host.empty() || host.size() > 253) return false;
    if (host.back() == '.') host.remove_suffix(1);
    std::size_t start = 0;
    // The bound includes host.size() so that an empty last label is still seen. For "a..b" the
    // first pass takes "a" and sets start to 2, the next dot is also at 2, the label is empty and
    // the name is refused.
    while (start <= host.size()) {
        std::size_t dot = host.find('.', start);
        std::string_view label =
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        // The cast matters because passing a negative char to isalnum is undefined behaviour.
        for (char c : label)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

}  // namespace

// The settings are held by reference across every suspension, so the caller must keep them alive
// until the coroutine ends.
awaitable<Result<ServerStream>> connect_tls(std::string host_in, std::uint16_t port,
                                            const ConnectionSettings& settings) {
    const std::string host(base::utf8::trim_white_space(host_in));
    if (host.empty()) co_return base::unexpected(ConnectionError::refused(translate("network-server-not-configured")));

    // On POSIX, writing to a connection the peer has closed raises SIGPIPE, which ends the process
    // by default.
    platform::ignore_broken_pipe_signal();
    // Shared because the context's verification hook works on this object, so it has to live as
    // long as the stream, which receives a share of it below.
    auto verification = std::make_shared<PinnedServerVerification>(settings.pin);
    std::unique_ptr<ssl_ctx_st, SslCtxDeleter> ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) co_return base::unexpected(connection_failed_error(tls_error_description(SSL_ERROR_SSL)));
    // With minimum and maximum equal, a server that cannot speak TLS 1.3 fails the handshake
    // instead of negotiating an older version.
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION);
    if (SSL_CTX_set_ciphersuites(ctx.get(), kCipherSuites) != 1 || SSL_CTX_set1_groups_list(ctx.get(), kGroups) != 1 ||
        SSL_CTX_set1_sigalgs_list(ctx.get(), signature_algorithms_list().c_str()) != 1)
        co_return base::unexpected(connection_failed_error(tls_error_description(SSL_ERROR_SSL)));
    install_pinned_verification(ctx.get(), *verification);
    // Each call builds its own context for one connection, so a cached session would have no later
    // use.
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);

    asio::error_code ip_error;
    asio::ip::make_address(host, ip_error);
    const bool is_ip = !ip_error;
    if (!is_ip && !is_dns_name(host))
        co_return base::unexpected(
            ConnectionError::refused(translate("network-invalid-address", FluentArgs{{"host", host}})));

    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::socket socket(executor);
    {
        asio::ip::tcp::resolver resolver(executor);
        // One limit covers the lookup and all connection attempts together, not each address. The
        // watchdog is declared after the resolver its callback refers to, so it is destroyed
        // first, and the scope ends before the socket is moved away.
        Watchdog watchdog(executor, settings.timings.connect, [&] {
            resolver.cancel();
            asio::error_code ignored;
            socket.cancel(ignored);
            socket.close(ignored);
        });
        asio::error_code ec;
        auto endpoints = co_await resolver.async_resolve(host, std::to_string(port), redirect_error(use_awaitable, ec));
        std::string last_error;
        bool connected = false;
        if (!ec) {
            if (endpoints.empty()) last_error = "no addresses found for the host";
            for (const auto& entry : endpoints) {
                // Without this test the loop would take the cancelled attempt for an ordinary
                // failure, reopen the socket and try the next address past the limit.
                if (watchdog.fired()) break;
                asio::error_code ignored;
                // Opening an open socket is an error, so the one from the failed attempt is closed
                // first. Reopening also lets an IPv6 address follow an IPv4 one.
                socket.close(ignored);
                socket.open(entry.endpoint().protocol(), ec);
                if (!ec) co_await socket.async_connect(entry.endpoint(), redirect_error(use_awaitable, ec));
                if (!ec) {
                    connected = true;
                    break;
                }
                last_error = ec.message();
            }
        } else {
            last_error = ec.message();
        }
        // Cancelling surfaces as an ordinary error code, so the watchdog is asked first and the
        // user reads of a timeout rather than an aborted operation.
        if (!connected && watchdog.fired())
            co_return base::unexpected(ConnectionError::unreachable(translate("network-connect-timeout")));
        if (!connected) {
            engine::log::error("Ulmora: connection to {}:{} failed: {}", host, port, last_error);
            co_return base::unexpected(ConnectionError::unreachable(
                translate("network-connection-failed", FluentArgs{{"error", last_error}})));
        }
    }

    asio::error_code ec;
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    // OpenSSL reads and writes the descriptor itself; in blocking mode it would hold up the thread
    // that runs the coroutines.
    if (!ec) socket.non_blocking(true, ec);
    if (ec) co_return base::unexpected(connection_failed_error(ec.message()));

    std::unique_ptr<ssl_st, SslDeleter> ssl(SSL_new(ctx.get()));
    if (!ssl || SSL_set_fd(ssl.get(), socket.native_handle()) != 1)
        co_return base::unexpected(connection_failed_error(tls_error_description(SSL_ERROR_SSL)));
    // Server name indication only for DNS names: an IP address is never sent as a name.
    if (!is_ip) SSL_set_tlsext_host_name(ssl.get(), host.c_str());

    // Moving the socket keeps its native handle, so the descriptor given to SSL_set_fd stays
    // valid.
    ServerStream stream(std::move(socket), std::move(ctx), std::move(ssl), verification);
    IoStatus status;
    bool timed_out = false;
    {
        // The handshake has a limit of its own, counted from here. The callback refers to the
        // local stream, so this scope must close before the stream is moved out.
        Watchdog watchdog(executor, settings.timings.tls_handshake, [&] { stream.abort(); });
        status = co_await stream.handshake();
        timed_out = !status.ok() && watchdog.fired();
    }
    if (timed_out) co_return base::unexpected(ConnectionError::unreachable(translate("network-connect-timeout")));
    if (!status.ok()) {
        engine::log::error("Ulmora: TLS handshake with {}:{} failed: {}", host, port, status.description);
        co_return base::unexpected(connection_failed_error(status.description));
    }
    co_return std::move(stream);
}

// Expects a finished handshake. HelloAck is the sole reply that counts as success; a rejection
// becomes its own message, and a message of another kind is an error even if it would be valid
// later in the exchange.
awaitable<Result<Done>> send_hello(ServerStream& stream) {
    namespace server = protocol::server;
    // Named rather than temporary: GCC 12 mishandles temporaries inside a co_await expression.
    const protocol::ClientMessage hello{
        protocol::client::Hello{protocol::PROTOCOL_VERSION, protocol::client_id()}};
    auto w = co_await write_frame(stream, hello);
    if (!w) co_return base::unexpected(std::move(w).error());
    auto reply = co_await exchange_frame(stream);
    if (!reply) co_return base::unexpected(std::move(reply).error());
    auto& message = *reply;
    if (std::holds_alternative<server::HelloAck>(message)) co_return Done{};
    if (auto* rejected = std::get_if<server::Rejected>(&message))
        co_return base::unexpected(rejection_message(rejected->reason));
    co_return base::unexpected(unexpected_server_message(message));
}

}  // namespace tovik::networking
