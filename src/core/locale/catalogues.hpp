#pragma once
// The six message catalogues compiled into the program, in `Language` order. Their bytes are
// generated from locales/<code>.ftl at build time; they are never read from disk.
#include "core/locale/language.hpp"

#include <array>
#include <string_view>

namespace tovik::locale {

const std::array<std::string_view, language_count>& compiled_catalogues();

}  // namespace tovik::locale
