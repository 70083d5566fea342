#include "networking/connection.hpp"

#include "base/utf8.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <asio/ip/address.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <mutex>
#include <cstring>
#include <fmt/format.h>

#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "platform/process_info.hpp"

#ifndef TOVIK_SERVER_CERT_PIN
#define TOVIK_SERVER_CERT_PIN ""
#endif

namespace tovik::networking {
namespace {

using asio::awaitable;
using asio::redirect_error;
using asio::use_awaitable;
using locale::FluentArgs;
using locale::translate;

constexpr const char* kCipherSuites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kGroups = "X25519:P-256:P-384";
constexpr const char* kSignatureAlgorithms =
    "ecdsa_secp384r1_sha384:ecdsa_secp256r1_sha256:ed25519:rsa_pss_rsae_sha512:rsa_pss_rsae_sha384:"
    "rsa_pss_rsae_sha256:rsa_pkcs1_sha512:rsa_pkcs1_sha384:rsa_pkcs1_sha256";

// The description of the last TLS error on this thread's queue, or of errno.
std::string tls_error_description(int ssl_error) {
    unsigned long code = ERR_peek_last_error();
    if (code != 0) {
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

bool is_unexpected_eof(int ssl_error) {
    if (ssl_error == SSL_ERROR_ZERO_RETURN) return true;
    if (ssl_error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && errno == 0) return true;
    if (ssl_error == SSL_ERROR_SSL) {
        unsigned long e = ERR_peek_last_error();
        if (ERR_GET_LIB(e) == ERR_LIB_SSL && ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING) return true;
    }
    return false;
}

// The verifier's certificate check. Returning 0 refuses the certificate and ends the handshake.
int verify_pinned(X509_STORE_CTX* store, void* arg) {
    const auto* verification = static_cast<const PinnedServerVerification*>(arg);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (!leaf) return 0;
    unsigned char* der = nullptr;
    int n = i2d_X509(leaf, &der);
    if (n <= 0) return 0;
    bool ok = verification->check_end_entity({der, static_cast<std::size_t>(n)});
    OPENSSL_free(der);
    if (!ok) X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return ok ? 1 : 0;
}

// A DNS name as TLS accepts it for server name indication: labels of letters, digits, '-' or '_'.
bool is_dns_name(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    if (host.back() == '.') host.remove_suffix(1);
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t dot = host.find('.', start);
        std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

}  // namespace

std::string_view server_cert_pin() { return TOVIK_SERVER_CERT_PIN; }

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(digits[md[i] >> 4]);
        out.push_back(digits[md[i] & 0xF]);
    }
    return out;
}

PinnedServerVerification::PinnedServerVerification(std::string_view pin_text)
    : algorithms{"ECDSA_P384_SHA384", "ECDSA_P256_SHA256", "ED25519",          "RSA_PSS_SHA512", "RSA_PSS_SHA384",
                 "RSA_PSS_SHA256",    "RSA_PKCS1_SHA512",  "RSA_PKCS1_SHA384", "RSA_PKCS1_SHA256"} {
    std::string pin(base::utf8::trim_white_space(pin_text));
    std::transform(pin.begin(), pin.end(), pin.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    if (!pin.empty()) pins.push_back(std::move(pin));
}

bool PinnedServerVerification::check_end_entity(std::span<const std::uint8_t> der) const {
    std::string fingerprint = sha256_hex(der);
    for (const auto& pin : pins)
        if (pin == fingerprint) return true;
    engine::log::warn("Server certificate not pinned: sha256={}", fingerprint);
    return false;
}

std::string PinnedServerVerification::describe() const {
    return fmt::format("PinnedServerVerification {{ pins: [{}], accept_any: {}, algorithms: [{}] }}",
                       fmt::join(pins, ", "), accept_any, fmt::join(algorithms, ", "));
}

const std::vector<std::uint16_t>& PinnedServerVerification::supported_schemes() {
    static const std::vector<std::uint16_t> schemes{0x0503, 0x0403, 0x0807, 0x0806, 0x0805,
                                                    0x0804, 0x0601, 0x0501, 0x0401};
    return schemes;
}

void SslDeleter::operator()(ssl_st* ssl) const noexcept { SSL_free(ssl); }
void SslCtxDeleter::operator()(ssl_ctx_st* ctx) const noexcept { SSL_CTX_free(ctx); }

ServerStream::ServerStream(asio::ip::tcp::socket socket, std::unique_ptr<ssl_ctx_st, SslCtxDeleter> ctx,
                           std::unique_ptr<ssl_st, SslDeleter> ssl,
                           std::shared_ptr<PinnedServerVerification> verification)
    : socket_(std::move(socket)), ctx_(std::move(ctx)), ssl_(std::move(ssl)), verification_(std::move(verification)) {}

ServerStream::~ServerStream() = default;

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
        ERR_clear_error();
        errno = 0;
        int r = op();
        if (r > 0) co_return IoStatus{};
        int err = SSL_get_error(ssl_.get(), r);
        asio::ip::tcp::socket::wait_type wait;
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
        if (aborted_) co_return IoStatus{IoStatus::Kind::Error, "operation aborted"};
        if (ec) co_return IoStatus{IoStatus::Kind::Error, ec.message()};
    }
}

awaitable<IoStatus> ServerStream::handshake() {
    co_return co_await drive([this] { return SSL_connect(ssl_.get()); });
}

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
        std::size_t n = 0;
        IoStatus s = co_await drive([&] { return SSL_write_ex(ssl_.get(), data.data() + sent, data.size() - sent, &n); });
        if (!s.ok()) co_return s;
        if (n == 0) co_return IoStatus{IoStatus::Kind::Error, "write zero"};
        sent += n;
    }
    co_return IoStatus{};
}

awaitable<void> ServerStream::close(Duration limit) {
    aborted_ = false;
    if (socket_.is_open()) {
        Watchdog watchdog(socket_.get_executor(), limit, [this] { abort(); });
        // One call sends the close notification; the peer's answer is not waited for.
        if (SSL_is_init_finished(ssl_.get())) co_await drive([this] { return SSL_shutdown(ssl_.get()) >= 0 ? 1 : -1; });
        asio::error_code ignored;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
    }
    ERR_clear_error();
}

Watchdog::Watchdog(const asio::any_io_executor& executor, Duration limit, std::function<void()> on_fire)
    : state_(std::make_shared<State>()), timer_(executor, limit) {
    state_->on_fire = std::move(on_fire);
    timer_.async_wait([state = state_](const asio::error_code& ec) {
        if (ec || !state->active) return;
        state->fired = true;
        state->on_fire();
    });
}

Watchdog::~Watchdog() {
    state_->active = false;
    state_->on_fire = nullptr;
    timer_.cancel();
}

awaitable<Result<ServerStream>> connect_tls(std::string host_in, std::uint16_t port, const ConnectionSettings& settings) {
    const std::string host(base::utf8::trim_white_space(host_in));
    if (host.empty()) co_return ConnectionError::refused(translate("network-server-not-configured"));

    platform::ignore_broken_pipe_signal();
    auto verification = std::make_shared<PinnedServerVerification>(settings.pin);
    std::unique_ptr<ssl_ctx_st, SslCtxDeleter> ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) co_return connection_failed_error(tls_error_description(SSL_ERROR_SSL));
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION);
    if (SSL_CTX_set_ciphersuites(ctx.get(), kCipherSuites) != 1 || SSL_CTX_set1_groups_list(ctx.get(), kGroups) != 1 ||
        SSL_CTX_set1_sigalgs_list(ctx.get(), kSignatureAlgorithms) != 1)
        co_return connection_failed_error(tls_error_description(SSL_ERROR_SSL));
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx.get(), verify_pinned, verification.get());
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);

    asio::error_code ip_error;
    asio::ip::make_address(host, ip_error);
    const bool is_ip = !ip_error;
    if (!is_ip && !is_dns_name(host))
        co_return ConnectionError::refused(translate("network-invalid-address", FluentArgs{{"host", host}}));

    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::socket socket(executor);
    {
        asio::ip::tcp::resolver resolver(executor);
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
                if (watchdog.fired()) break;
                asio::error_code ignored;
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
        if (!connected && watchdog.fired()) co_return ConnectionError::unreachable(translate("network-connect-timeout"));
        if (!connected) {
            engine::log::error("Ulmora: connection to {}:{} failed: {}", host, port, last_error);
            co_return ConnectionError::unreachable(
                translate("network-connection-failed", FluentArgs{{"error", last_error}}));
        }
    }

    asio::error_code ec;
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    if (!ec) socket.non_blocking(true, ec);
    if (ec) co_return connection_failed_error(ec.message());

    std::unique_ptr<ssl_st, SslDeleter> ssl(SSL_new(ctx.get()));
    if (!ssl || SSL_set_fd(ssl.get(), socket.native_handle()) != 1)
        co_return connection_failed_error(tls_error_description(SSL_ERROR_SSL));
    // Server name indication only for DNS names: an IP address is never sent as a name.
    if (!is_ip) SSL_set_tlsext_host_name(ssl.get(), host.c_str());

    ServerStream stream(std::move(socket), std::move(ctx), std::move(ssl), verification);
    IoStatus status;
    bool timed_out = false;
    {
        Watchdog watchdog(executor, settings.timings.tls_handshake, [&] { stream.abort(); });
        status = co_await stream.handshake();
        timed_out = !status.ok() && watchdog.fired();
    }
    if (timed_out) co_return ConnectionError::unreachable(translate("network-connect-timeout"));
    if (!status.ok()) {
        engine::log::error("Ulmora: TLS handshake with {}:{} failed: {}", host, port, status.description);
        co_return connection_failed_error(status.description);
    }
    co_return std::move(stream);
}

awaitable<Result<Done>> write_frame(ServerStream& stream, const protocol::ClientMessage& message) {
    base::SecretBytes payload = protocol::encode_client_message(message);
    if (payload.size() > 0xFFFFFFFFull) co_return ConnectionError::refused(translate("network-message-too-large"));
    // One buffer for the length and the payload, wiped when it goes away: it may carry a password.
    base::SecretBytes frame;
    frame.storage().resize(payload.size() + 4);
    const auto len = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) frame.data()[i] = static_cast<std::uint8_t>(len >> (8 * i));
    std::copy(payload.data(), payload.data() + payload.size(), frame.data() + 4);
    payload.wipe();
    IoStatus s = co_await stream.write_all({frame.data(), frame.size()});
    frame.wipe();
    if (!s.ok()) co_return connection_failed_error(s.description);
    co_return Done{};
}

namespace {

awaitable<Result<protocol::ServerMessage>> read_frame(ServerStream& stream) {
    std::uint8_t head[4];
    IoStatus s = co_await stream.read_exact(head);
    if (s.kind == IoStatus::Kind::EndOfStream) co_return ConnectionError::refused(translate("network-server-closed"));
    if (!s.ok()) co_return connection_failed_error(s.description);
    const std::uint32_t len = static_cast<std::uint32_t>(head[0]) | (static_cast<std::uint32_t>(head[1]) << 8) |
                              (static_cast<std::uint32_t>(head[2]) << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
    if (len == 0 || len > MAX_FRAME_LEN) co_return ConnectionError::refused(translate("network-invalid-response"));
    // Server messages carry tokens and tickets, so the payload is wiped too.
    base::SecretBytes payload;
    payload.storage().resize(len);
    s = co_await stream.read_exact({payload.data(), payload.size()});
    if (!s.ok()) co_return connection_failed_error(s.description);
    auto message = protocol::decode_server_message({payload.data(), payload.size()});
    if (!message) co_return ConnectionError::refused(translate("network-invalid-response"));
    co_return std::move(*message);
}

}  // namespace

awaitable<Result<protocol::ServerMessage>> exchange_frame(ServerStream& stream) {
    namespace server = protocol::server;
    for (;;) {
        auto frame = co_await read_frame(stream);
        if (auto* e = std::get_if<ConnectionError>(&frame)) co_return std::move(*e);
        auto& message = std::get<protocol::ServerMessage>(frame);
        if (auto* ping = std::get_if<server::Ping>(&message)) {
            const protocol::ClientMessage pong{protocol::client::GameMessage9{ping->nonce}};
            auto w = co_await write_frame(stream, pong);
            if (auto* e = std::get_if<ConnectionError>(&w)) co_return std::move(*e);
            continue;
        }
        if (std::holds_alternative<server::Pong>(message)) continue;
        if (auto* kicked = std::get_if<server::Kicked>(&message)) co_return kicked_error(kicked->reason);
        co_return std::move(message);
    }
}

awaitable<Result<Done>> send_hello(ServerStream& stream) {
    namespace server = protocol::server;
    // Named rather than temporary: GCC 12 mishandles temporaries inside a co_await expression.
    const protocol::ClientMessage hello{protocol::client::Hello{protocol::PROTOCOL_VERSION, std::string(protocol::CLIENT_ID)}};
    auto w = co_await write_frame(stream, hello);
    if (auto* e = std::get_if<ConnectionError>(&w)) co_return std::move(*e);
    auto reply = co_await exchange_frame(stream);
    if (auto* e = std::get_if<ConnectionError>(&reply)) co_return std::move(*e);
    auto& message = std::get<protocol::ServerMessage>(reply);
    if (std::holds_alternative<server::HelloAck>(message)) co_return Done{};
    if (auto* rejected = std::get_if<server::Rejected>(&message)) co_return rejection_message(rejected->reason);
    co_return unexpected_server_message(message);
}

}  // namespace tovik::networking
