#pragma once
// The server-certificate check: the SHA-256 of the end-entity certificate against the compiled-in
// pin, and the handshake signature algorithms the TLS library verifies with.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ssl_ctx_st;

namespace tovik::networking {

// The compiled-in fingerprint of the login server's certificate. Each program links one pin
// library: tovik_server_pin (the SERVER_CERT_PIN build setting) or tovik_server_pin_loopback (a
// certificate made in the build folder for a login server on this machine).
std::string_view server_cert_pin();

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// One handshake signature algorithm under the three names it goes by.
struct SignatureAlgorithm {
    std::uint16_t scheme;       // TLS SignatureScheme code point
    std::string_view tls_name;  // the TLS library's name in a signature-algorithms list
    std::string_view name;      // the verifier's name, as its description shows it
};

// In preference order.
std::span<const SignatureAlgorithm> signature_algorithms();
// The same list as the TLS library takes it: names joined by ':'.
std::string signature_algorithms_list();

// The chain, the dates and the name are not examined; the handshake signatures are still
// verified by the TLS library with `signature_algorithms()`.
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

// Makes the verification the context's certificate check; the context must not outlive it.
void install_pinned_verification(ssl_ctx_st* ctx, PinnedServerVerification& verification);

}  // namespace tovik::networking
