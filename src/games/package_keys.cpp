// The key texts this program trusts, set by the build.
#include "games/package_keys.hpp"

#if !defined(TOVIK_PACKAGE_SIGNING_KEY) || !defined(TOVIK_PACKAGE_CIPHER_KEY)
#error "TOVIK_PACKAGE_SIGNING_KEY and TOVIK_PACKAGE_CIPHER_KEY are set by the build"
#endif

namespace tovik::games {

std::string_view package_signing_key_text() { return TOVIK_PACKAGE_SIGNING_KEY; }
std::string_view package_cipher_key_text() { return TOVIK_PACKAGE_CIPHER_KEY; }

}  // namespace tovik::games
