#pragma once
// The key texts of published packages, fixed when the program is built: one of the package-key
// libraries supplies them (the program's own from the CMake settings, or a test's).
#include <string_view>

namespace tovik::games {

// The release service's Ed25519 public key in base64; empty refuses every package.
std::string_view package_signing_key_text();
// The XChaCha20-Poly1305 key of encrypted packages in base64.
std::string_view package_cipher_key_text();

}  // namespace tovik::games
