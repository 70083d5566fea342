#pragma once
// UTF-8 text: encoding, decoding, validation, character positions and the Unicode white-space trim.
// Every layer that handles text bytes uses this one module, so all of them agree on what is
// well-formed: overlong forms, surrogates and values past U+10FFFF never are.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t replacement_character = 0xFFFD;

// Appends the code point's UTF-8 bytes to any container of char with push_back.
template <class S>
void append(S& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// One character read at a position: its code point and byte length. When `valid` is false the
// bytes there are malformed and `length` is how many of them belong to the broken sequence (the
// lead byte and the continuation bytes that followed it before the fault), at least one.
struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};

// Reads the character at s[i] (i < s.size()).
inline Decoded decode_at(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t len = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        len = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4;
        cp = lead & 0x07;
    } else {
        return {0, 1, false};
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return {0, k, false};
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return {0, k, false};
        cp = (cp << 6) | (c & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, len, false};
    return {cp, len, true};
}

// Decodes the well-formed sequence at `i` and moves `i` past it; none (with `i` unchanged) when the
// bytes there are not well-formed.
inline std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
    if (i >= s.size()) return std::nullopt;
    const Decoded d = decode_at(s, i);
    if (!d.valid) return std::nullopt;
    i += d.length;
    return d.code_point;
}

// Decodes the sequence at `i` (i < s.size()); a byte that does not start a well-formed sequence
// reads as U+FFFD and is skipped alone, so the next byte is tried as a fresh start.
inline char32_t decode_or_replacement(std::string_view s, std::size_t& i) {
    if (const auto cp = decode(s, i)) return *cp;
    ++i;
    return replacement_character;
}

[[nodiscard]] inline bool is_valid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size())
        if (!decode(s, i)) return false;
    return true;
}

// The text with each byte that does not start a well-formed sequence replaced by U+FFFD.
inline std::string to_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        if (decode(s, i)) {
            out.append(s.substr(start, i - start));
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// The text with each broken sequence (as `decode_at` measures it) replaced by one U+FFFD.
inline std::string to_lossy_by_sequence(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
        if (d.valid) {
            out.append(s.substr(i, d.length));
        } else {
            append(out, replacement_character);
        }
        i += d.length;
    }
    return out;
}

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text without the white-space characters at either end; a malformed sequence is never space.
inline std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const Decoded d = decode_at(text, 0);
        if (!d.valid || !is_white_space(d.code_point)) break;
        text.remove_prefix(d.length);
    }
    while (!text.empty()) {
        // Step back to the start of the last character (at most three continuation bytes).
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const Decoded d = decode_at(text, start);
        if (!d.valid || start + d.length != text.size() || !is_white_space(d.code_point)) break;
        text.remove_suffix(d.length);
    }
    return text;
}

// Character positions. A character is one Unicode scalar value; positions past the end stand for
// the end, so an edit can never split a multi-byte sequence.
constexpr bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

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

}  // namespace base::utf8
