#pragma once
// The protocol's messages carry secrets in the wiped buffers of the base layer; inside the
// protocol they read under their short names.
#include "base/secret.hpp"

namespace protocol {
using base::SecretBytes;
using base::SecretString;
}  // namespace protocol
