// The fingerprint this program trusts, fixed when it is built; one of the pin libraries supplies it.
#include "networking/pinning.hpp"

#ifndef TOVIK_SERVER_CERT_PIN
#error "TOVIK_SERVER_CERT_PIN is set by the build"
#endif

namespace tovik::networking {

std::string_view server_cert_pin() { return TOVIK_SERVER_CERT_PIN; }

}  // namespace tovik::networking
