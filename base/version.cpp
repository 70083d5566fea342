/*
 * Returns the version text the build supplies as a macro.
 */
#include "base/version.hpp"

namespace base {

std::string_view program_version() { return TOVIK_PROGRAM_VERSION; }

}  // namespace base
