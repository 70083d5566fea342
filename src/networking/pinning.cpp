/*
 * Accepts or refuses a server by the hash of its certificate alone. Once installed on a TLS
 * context, the verification runs during the handshake: the leaf certificate is encoded to DER,
 * hashed with SHA-256 and compared as hexadecimal text with the stored pin. One table of signature
 * algorithms feeds the library's list, the scheme codes and the description, so the three keep the
 * same members and order.
 */
#include "networking/pinning.hpp"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "base/utf8.hpp"
#include "engine/log/log.hpp"

namespace tovik::networking {
namespace {

constexpr std::array<SignatureAlgorithm, 9> kSignatureAlgorithms{{
    {0x0503, "ecdsa_secp384r1_sha384", "ECDSA_P384_SHA384"},
    {0x0403, "ecdsa_secp256r1_sha256", "ECDSA_P256_SHA256"},
    {0x0807, "ed25519", "ED25519"},
    {0x0806, "rsa_pss_rsae_sha512", "RSA_PSS_SHA512"},
    {0x0805, "rsa_pss_rsae_sha384", "RSA_PSS_SHA384"},
    {0x0804, "rsa_pss_rsae_sha256", "RSA_PSS_SHA256"},
    {0x0601, "rsa_pkcs1_sha512", "RSA_PKCS1_SHA512"},
    {0x0501, "rsa_pkcs1_sha384", "RSA_PKCS1_SHA384"},
    {0x0401, "rsa_pkcs1_sha256", "RSA_PKCS1_SHA256"},
}};

// The verifier's certificate check. Returning 0 refuses the certificate and ends the handshake.
int verify_pinned(X509_STORE_CTX* store, void* arg) {
    const auto* verification = static_cast<const PinnedServerVerification*>(arg);
    // The store context keeps ownership of the leaf, so it is not freed here.
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (!leaf) return 0;
    unsigned char* der = nullptr;
    // With a null output pointer i2d_X509 allocates the buffer itself, hence the OPENSSL_free once
    // the check has read it.
    int n = i2d_X509(leaf, &der);
    if (n <= 0) return 0;
    bool ok = verification->check_end_entity({der, static_cast<std::size_t>(n)});
    OPENSSL_free(der);
    if (!ok) X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return ok ? 1 : 0;
}

}  // namespace

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        // High half first: the byte 0xA7 gives 'a' and then '7', so 32 hash bytes become 64
        // characters.
        out.push_back(digits[md[i] >> 4]);
        out.push_back(digits[md[i] & 0xF]);
    }
    return out;
}

std::span<const SignatureAlgorithm> signature_algorithms() { return kSignatureAlgorithms; }

std::string signature_algorithms_list() {
    std::string list;
    for (const auto& algorithm : kSignatureAlgorithms) {
        if (!list.empty()) list.push_back(':');
        list += algorithm.tls_name;
    }
    return list;
}

PinnedServerVerification::PinnedServerVerification(std::string_view pin_text) {
    for (const auto& algorithm : kSignatureAlgorithms) algorithms.emplace_back(algorithm.name);
    std::string pin(base::utf8::trim_white_space(pin_text));
    // The later comparison is exact, so A to Z are lowered to match sha256_hex. Separators inside
    // the pin stay, and such a pin matches no fingerprint.
    std::transform(pin.begin(), pin.end(), pin.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    // A blank pin adds nothing, and with no pins check_end_entity refuses each certificate.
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
    // Built once on first use, so the returned reference stays valid across calls.
    static const std::vector<std::uint16_t> schemes = [] {
        std::vector<std::uint16_t> out;
        for (const auto& algorithm : kSignatureAlgorithms) out.push_back(algorithm.scheme);
        return out;
    }();
    return schemes;
}

void install_pinned_verification(ssl_ctx_st* ctx, PinnedServerVerification& verification) {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // This callback replaces the library's whole chain verification, so its result alone decides
    // about the certificate.
    SSL_CTX_set_cert_verify_callback(ctx, verify_pinned, &verification);
}

}  // namespace tovik::networking
