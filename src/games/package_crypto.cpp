#include "games/package_crypto.hpp"

#include <openssl/evp.h>
#include <sodium.h>

#include <new>

#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/package_keys.hpp"

namespace tovik::games {
namespace {

constexpr std::string_view public_key_label = "public key";
constexpr std::string_view cipher_key_label = "cipher key";

// libsodium picks its implementations once; every entry point below goes through here first, so
// no caller has to remember it. A library that cannot start refuses everything.
[[nodiscard]] bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Exactly N bytes from padded, canonical standard base64, or false. libsodium refuses a missing
// or surplus '=', non-zero leftover bits and any character outside the alphabet; a text for more
// than N bytes overflows `out` and is refused as well.
template <std::size_t N>
[[nodiscard]] bool decode_exact_b64(std::string_view text, std::array<std::uint8_t, N>& out) {
    std::size_t decoded = 0;
    const int status = sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &decoded, nullptr,
                                         sodium_base64_VARIANT_ORIGINAL);
    if (status != 0 || decoded != N) {
        sodium_memzero(out.data(), out.size());
        return false;
    }
    return true;
}

// The cipher's own copy of the key, overwritten whichever way the decryption ends.
struct WipedKey {
    PackageKey bytes{};
    ~WipedKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

}  // namespace

namespace {

// With OpenSSL's built-in SHA-256 the digest calls fail only when an allocation does.
void digest_call(int status) {
    if (status != 1) throw std::bad_alloc();
}

EVP_MD_CTX* new_context() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) throw std::bad_alloc();
    return context;
}

}  // namespace

void Sha256::FreeContext::operator()(evp_md_ctx_st* context) const noexcept { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(new_context()) {
    digest_call(EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr));
}

Sha256::Sha256(const Sha256& other) : context_(new_context()) {
    digest_call(EVP_MD_CTX_copy_ex(context_.get(), other.context_.get()));
}

Sha256& Sha256::operator=(const Sha256& other) {
    if (this != &other) digest_call(EVP_MD_CTX_copy_ex(context_.get(), other.context_.get()));
    return *this;
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) digest_call(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()));
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    digest_call(EVP_DigestFinal_ex(context_.get(), digest.data(), &length));
    digest_call(EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr));
    return digest;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string hex_digest(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

std::optional<PackageKey> decode_key_b64(std::string_view key_text, std::string_view label) {
    const std::string_view text = trim(key_text);
    if (text.empty()) {
        engine::log::warn("package {} not configured in core/crypto", label);
        return std::nullopt;
    }
    // Decoded in place, so that no copy of a cipher key is left behind on the way out.
    std::optional<PackageKey> key(std::in_place);
    if (!sodium_ready() || !decode_exact_b64(text, *key)) {
        engine::log::warn("package {} is invalid (expected 32 bytes in base64)", label);
        return std::nullopt;
    }
    return key;
}

base::Result<void, std::string> verify_package_signature_with_key(std::string_view public_key_text,
                                                                  std::span<const std::uint8_t> message,
                                                                  std::optional<std::string_view> signature) {
    const auto refuse = [] { return base::unexpected(locale::translate("install-error-signature")); };
    if (!signature) {
        engine::log::warn("package without signature refused (signature is mandatory)");
        return refuse();
    }
    if (!sodium_ready()) return refuse();
    const std::optional<PackageKey> public_key = decode_key_b64(public_key_text, public_key_label);
    if (!public_key) return refuse();

    std::array<std::uint8_t, crypto_sign_BYTES> signature_bytes{};
    if (!decode_exact_b64(trim(*signature), signature_bytes)) return refuse();

    // libsodium verifies in the strict form: besides a key that is not a point of the curve it
    // refuses a scalar half that is not below the group order, and an R or a key of small order.
    if (crypto_sign_verify_detached(signature_bytes.data(), message.data(), message.size(), public_key->data()) != 0)
        return refuse();
    return {};
}

base::Result<void, std::string> verify_package_signature(std::span<const std::uint8_t> message,
                                                         std::optional<std::string_view> signature) {
    return verify_package_signature_with_key(package_signing_key_text(), message, signature);
}

base::Result<std::vector<std::uint8_t>, std::string> decrypt_package_with_key(std::string_view cipher_key_text,
                                                                              std::span<const std::uint8_t> package) {
    const auto refuse = [] { return base::unexpected(locale::translate("install-error-decrypt")); };
    static_assert(package_nonce_size == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    static_assert(package_tag_size == crypto_aead_xchacha20poly1305_ietf_ABYTES);

    if (!sodium_ready()) return refuse();
    WipedKey key;
    {
        std::optional<PackageKey> decoded = decode_key_b64(cipher_key_text, cipher_key_label);
        if (!decoded) return refuse();
        key.bytes = *decoded;
        sodium_memzero(decoded->data(), decoded->size());
    }
    if (package.size() < package_nonce_size + package_tag_size) return refuse();

    // libsodium takes the ciphertext with its tag behind it, which is how the package lays them out,
    // and checks the tag before it decrypts a byte.
    const std::span<const std::uint8_t> nonce = package.first(package_nonce_size);
    const std::span<const std::uint8_t> sealed = package.subspan(package_nonce_size);
    std::vector<std::uint8_t> archive(sealed.size() - package_tag_size);
    unsigned long long archive_size = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(archive.data(), &archive_size, nullptr, sealed.data(), sealed.size(),
                                                   nullptr, 0, nonce.data(), key.bytes.data()) != 0)
        return refuse();
    archive.resize(static_cast<std::size_t>(archive_size));
    return archive;
}

base::Result<std::vector<std::uint8_t>, std::string> decrypt_package(std::span<const std::uint8_t> package) {
    return decrypt_package_with_key(package_cipher_key_text(), package);
}

}  // namespace tovik::games
