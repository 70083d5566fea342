/*
 * Turns a text into a quoted, escaped form, appended to the caller's string. append_text walks the
 * input, decode_one reads one code point at a time from the front, and append_escape spells out
 * what should not be printed raw. Each turn of the loop consumes at least one byte, so malformed
 * input comes to an end too.
 */
#include "protocol/format.hpp"

namespace protocol::format {
namespace {

void append_escape(std::string& out, char32_t cp) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u{";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
        unsigned d = (cp >> shift) & 0xf;
        if (d || started || shift == 0) {
            out += hex[d];
            started = true;
        }
    }
    out += '}';
}

// Length of the well-formed UTF-8 sequence at p (0 when it is not one) and its code point.
std::size_t decode_one(const unsigned char* p, std::size_t left, char32_t& cp) {
    const unsigned c = p[0];
    // The bound is tested before p[i] is read, so a truncated sequence fails without reading past
    // the end.
    auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xbf) {
        return i < left && p[i] >= lo && p[i] <= hi;
    };
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xc2 && c <= 0xdf && cont(1)) {
        cp = ((c & 0x1f) << 6) | (p[1] & 0x3f);
        return 2;
    }
    // The narrower second byte shuts out overlong forms after e0 and surrogates after ed.
    if (c >= 0xe0 && c <= 0xef && cont(1, c == 0xe0 ? 0xa0 : 0x80, c == 0xed ? 0x9f : 0xbf) && cont(2)) {
        cp = ((c & 0x0f) << 12) | ((p[1] & 0x3f) << 6) | (p[2] & 0x3f);
        return 3;
    }
    if (c >= 0xf0 && c <= 0xf4 && cont(1, c == 0xf0 ? 0x90 : 0x80, c == 0xf4 ? 0x8f : 0xbf) && cont(2) && cont(3)) {
        cp = ((c & 0x07) << 18) | ((p[1] & 0x3f) << 12) | ((p[2] & 0x3f) << 6) | (p[3] & 0x3f);
        return 4;
    }
    return 0;
}

}  // namespace

void append_text(std::string& out, std::string_view text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = text.size();
    while (left) {
        char32_t cp = 0;
        std::size_t len = decode_one(p, left, cp);
        if (len == 0) {
            // Decoded texts are always valid; a hand-built one may not be, and still prints.
            append_escape(out, 0xfffd);
            // Only one byte is dropped and decoding resumes at the next, so a lone e2 82 prints
            // two escapes.
            ++p, --left;
            continue;
        }
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                // The second range is DEL and the C1 controls, which are well-formed UTF-8 and so
                // reach this test.
                if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f))
                    append_escape(out, cp);
                else
                    out.append(reinterpret_cast<const char*>(p), len);
        }
        p += len;
        left -= len;
    }
    out += '"';
}

}  // namespace protocol::format
