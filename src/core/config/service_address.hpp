#pragma once
// The release and legal-text service the program talks to. Both are compiled in: the one
// program of a build is made for the real service, another (for a service on this machine) from the
// same objects with a different address library.
#include <string_view>

namespace tovik::core {

// HTTPS base address, no path, no trailing slash.
std::string_view service_base_url();

// The certificate authorities the service's certificate is checked against: empty for the
// system's own.
std::string_view service_ca_file();

}  // namespace tovik::core
