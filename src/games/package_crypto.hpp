#pragma once
// The protection of published packages: the signature over a package's SHA-256 digest, the
// decryption of an encrypted package, and the digest itself with its text form.
//
// The two keys are fixed when the program is built (package_keys.hpp); every function here is a
// pure function of its arguments and those keys, safe to call from any worker thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// OpenSSL's digest context, declared here so that only the hasher's own file includes OpenSSL.
struct evp_md_ctx_st;

namespace tovik::games {

using Sha256Digest = std::array<std::uint8_t, 32>;
using PackageKey = std::array<std::uint8_t, 32>;

// Nonce in front of the ciphertext and tag behind it: a package shorter than both is never valid.
inline constexpr std::size_t package_nonce_size = 24;
inline constexpr std::size_t package_tag_size = 16;

// A SHA-256 fed piece by piece, so that a download or an install can hash a file while it streams
// it. `finish` ends the hasher: a later `update` or `finish` starts from an empty input again.
// OpenSSL's digest uses the processor's SHA instructions where it has them, five times the speed of
// a portable one over a package of a gigabyte. A copy goes on from the same point on its own.
// Running out of memory for OpenSSL's context throws std::bad_alloc, as a standard container does.
class Sha256 {
public:
    Sha256();
    Sha256(const Sha256& other);
    Sha256& operator=(const Sha256& other);
    ~Sha256();

    void update(std::span<const std::uint8_t> bytes);
    [[nodiscard]] Sha256Digest finish();

private:
    struct FreeContext {
        void operator()(evp_md_ctx_st* context) const noexcept;
    };
    std::unique_ptr<evp_md_ctx_st, FreeContext> context_;
};

// The digest of bytes held whole in memory.
[[nodiscard]] Sha256Digest sha256(std::span<const std::uint8_t> bytes);

// 64 lower-case hexadecimal digits, two per byte, in byte order.
[[nodiscard]] std::string hex_digest(const Sha256Digest& digest);

// The 32 bytes of a key text (base64, standard alphabet, padded, canonical; white space at both
// ends ignored), or none after a warning naming `label` ("cipher key", "public key").
[[nodiscard]] std::optional<PackageKey> decode_key_b64(std::string_view key_text, std::string_view label);

// Accepts when `signature` (base64 of 64 bytes, white space at both ends ignored) is a strict
// Ed25519 signature of `message` (the package's 32 digest bytes) under the built-in public key;
// otherwise the translated "install-error-signature".
[[nodiscard]] base::Result<void, std::string> verify_package_signature(std::span<const std::uint8_t> message,
                                                                       std::optional<std::string_view> signature);

// The archive inside an encrypted package (nonce, ciphertext, tag) under the built-in cipher key,
// or the translated "install-error-decrypt". The caller's bytes are left as they are.
[[nodiscard]] base::Result<std::vector<std::uint8_t>, std::string> decrypt_package(
    std::span<const std::uint8_t> package);

// The same two checks under a key text that the caller gives: the built-in functions above are
// these over the program's keys, and tests reach keys the program was not built with through them.
[[nodiscard]] base::Result<void, std::string> verify_package_signature_with_key(
    std::string_view public_key_text, std::span<const std::uint8_t> message, std::optional<std::string_view> signature);
[[nodiscard]] base::Result<std::vector<std::uint8_t>, std::string> decrypt_package_with_key(
    std::string_view cipher_key_text, std::span<const std::uint8_t> package);

}  // namespace tovik::games
