#pragma once
// ASCII letter case, for texts whose letters are ASCII by definition (language codes, hexadecimal
// digests, file endings): the C library's tolower depends on the locale, and a Turkish one turns
// 'I' into a dotless i.
#include <algorithm>
#include <string_view>

namespace base {

[[nodiscard]] constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal length and the same characters once ASCII letters are lowered; other bytes compare as they are.
[[nodiscard]] constexpr bool iequals_ascii(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace base
