#pragma once
// Character positions in UTF-8 text. A character is one Unicode scalar value; positions past the
// end stand for the end, so an edit can never split a multi-byte sequence.
#include <cstddef>
#include <string_view>

namespace tovik::ui {

inline bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A byte that is not a continuation byte starts a character, so counting needs no decoding.
inline std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += is_continuation_byte(c) ? 0 : 1;
    return n;
}

inline std::size_t byte_offset(std::string_view text, std::size_t char_index) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation_byte(text[i])) continue;
        if (seen == char_index) return i;
        ++seen;
    }
    return text.size();
}

// The characters from index `from` up to (not including) index `to`.
inline std::string_view char_slice(std::string_view text, std::size_t from, std::size_t to) {
    if (to <= from) return {};
    const std::size_t b = byte_offset(text, from);
    const std::size_t e = byte_offset(text, to);
    return text.substr(b, e - b);
}

}  // namespace tovik::ui
