#pragma once
// The program's version. It is a library of its own (tovik_version, the project's version set once in
// the top CMakeLists.txt), so that programs made from the same objects can differ in it alone: a
// program takes tovik_version unless it names another version library in its TOVIK_VERSION_LIBRARY
// property.
#include <string_view>

namespace base {

std::string_view program_version();

}  // namespace base
