/*
 * Hands out the service address and the authority setting from two build macros; compilation stops
 * when either is undefined.
 */
#include "core/config/service_address.hpp"

#ifndef TOVIK_SERVICE_BASE_URL
#error "TOVIK_SERVICE_BASE_URL is set by the build"
#endif
#ifndef TOVIK_SERVICE_CA_FILE
#error "TOVIK_SERVICE_CA_FILE is set by the build"
#endif

namespace tovik::core {

std::string_view service_base_url() { return TOVIK_SERVICE_BASE_URL; }

std::string_view service_ca_file() { return TOVIK_SERVICE_CA_FILE; }

}  // namespace tovik::core
