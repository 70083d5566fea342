/*
 * Writes and reads columns of numbers as compact byte streams. Small values are packed several to
 * a byte, wider integers are cut to fewer whole bytes, and values that lie close together can be
 * stored as one minimum plus differences. write_lengths builds on write_bytes and write_ints, and
 * write_ints passes its one-byte case to write_bytes. Each reader mirrors its writer, threshold
 * for threshold, so the two must change together. The number of values is not in the stream: the
 * reader must be given the same count, and streams must be read in the order they were written.
 */
#include "protocol/wire.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace protocol::wire {
namespace {

// Packing modes as numbered by the byte-packing header: 0 raw, then ever denser.
struct Packing {
    unsigned base;
    // The most digits that fit in one byte: three of base 6 have 216 combinations, four would have
    // 1296.
    unsigned per_byte;
    unsigned limit;  // bytes at or above this hold a digit outside the base
};
// Indexed by mode. unpack repeats these rows as template arguments, so a change here must be made
// there too.
constexpr std::array<Packing, 6> packings{{
    {256, 1, 256},
    {16, 2, 256},
    {6, 3, 216},
    {4, 4, 256},
    {3, 5, 243},
    {2, 8, 256},
}};

// Takes the largest digit, not the number of digits: a range of 5 means the six values 0 to 5,
// hence base 6.
constexpr unsigned mode_for_range(unsigned range) {
    if (range <= 1) return 5;
    if (range == 2) return 4;
    if (range == 3) return 3;
    if (range <= 5) return 2;
    if (range <= 15) return 1;
    return 0;
}

// Takes a count, so each limit is one higher than in mode_for_range. Reader and writer both derive
// the mode from it, which is why index streams need no header.
constexpr unsigned mode_for_variants(unsigned variants) {
    if (variants <= 2) return 5;
    if (variants == 3) return 4;
    if (variants == 4) return 3;
    if (variants <= 6) return 2;
    if (variants <= 16) return 1;
    return 0;
}

// The first value becomes the lowest digit of its byte: 1, 2, 3 in base 4 give 1 + 2*4 + 3*16 =
// 57. n only sizes the reservation; what is written depends on the digits each_value emits, and
// each must be below the base or it would spill into its neighbours.
template <class Each>
void pack_digits(Buf& out, std::size_t n, unsigned mode, Each&& each_value) {
    const Packing pk = packings[mode];
    unsigned acc = 0, mul = 1, filled = 0;
    std::size_t start = out.size();
    out.reserve(start + n / pk.per_byte + 1);
    each_value([&](unsigned digit) {
        acc += digit * mul;
        mul *= pk.base;
        if (++filled == pk.per_byte) {
            out.push_back(static_cast<std::uint8_t>(acc));
            acc = 0, mul = 1, filled = 0;
        }
    });
    // A last byte that is not full has zeros in its unused high digits.
    if (filled) out.push_back(static_cast<std::uint8_t>(acc));
}

// Reads the digits of n values packed in `mode` from `src`; values come out as offset + digit.
template <unsigned Base, unsigned Per, unsigned Limit>
bool unpack_as(const std::uint8_t* src, std::size_t n, std::uint8_t offset, std::uint8_t* dst) {
    std::size_t k = 0;
    while (k < n) {
        unsigned b = *src++;
        if constexpr (Limit < 256) {
            // Without this test a base 6 byte of 216 would decode as 0, 0, 0, just like a byte of
            // 0.
            if (b >= Limit) return false;
        }
        // The k < n test stops inside the last byte, so its unused digits are not written past the
        // end of dst.
        for (unsigned j = 0; j < Per && k < n; ++j) {
            dst[k++] = static_cast<std::uint8_t>(offset + b % Base);
            b /= Base;
        }
    }
    return true;
}

// Chooses the loop once per stream, with base and digit count as constants inside it. Raw streams
// (mode 0) are handled by the callers before they get here.
bool unpack(unsigned mode, const std::uint8_t* src, std::size_t n, std::uint8_t offset, std::uint8_t* dst) {
    switch (mode) {
        case 1: return unpack_as<16, 2, 256>(src, n, offset, dst);
        case 2: return unpack_as<6, 3, 216>(src, n, offset, dst);
        case 3: return unpack_as<4, 4, 256>(src, n, offset, dst);
        case 4: return unpack_as<3, 5, 243>(src, n, offset, dst);
        case 5: return unpack_as<2, 8, 256>(src, n, offset, dst);
        default: return false;
    }
}

// Rounds up without adding to n first, which could overflow for a huge count: 7 values at 3 per
// byte need 2 + 1 = 3 bytes.
std::size_t bytes_for(std::size_t n, unsigned mode) {
    const unsigned per = packings[mode].per_byte;
    return n / per + (n % per != 0);
}

// Lowest byte first, whatever the byte order of the machine: 0x0102 in two bytes is written 02 01.
template <class U>
void put_le(Buf& out, U v, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

template <class U>
U get_le(const std::uint8_t* p, unsigned bytes) {
    U v = 0;
    // The byte is widened to U before the shift; left as an int, it could not be shifted by the 32
    // bits or more that a 64-bit value needs.
    for (unsigned i = 0; i < bytes; ++i) v = static_cast<U>(v | static_cast<U>(U{p[i]} << (8 * i)));
    return v;
}

// Narrowing a stream to bytes before it is packed needs a buffer the size of the stream: one per
// thread, kept from stream to stream, so that an encoding allocates it once and not once for each
// stream. Whoever takes it hands it to write_bytes, which narrows nothing itself, before anything
// else takes it. A stream larger than `kept_scratch` gives its memory back once written.
constexpr std::size_t kept_scratch = 64 * 1024;

std::vector<std::uint8_t>& narrowing_scratch(std::size_t n) {
    thread_local std::vector<std::uint8_t> scratch;
    // Bytes of an earlier stream may still be in here, so the caller must overwrite all n.
    scratch.resize(n);
    return scratch;
}

void release_large(std::vector<std::uint8_t>& scratch) {
    if (scratch.capacity() > kept_scratch) {
        // shrink_to_fit only gives up capacity beyond the size, so the buffer has to be emptied
        // first.
        scratch.clear();
        scratch.shrink_to_fit();
    }
}

template <class U>
unsigned width_class(U v) {
    if (v <= 0xff) return 8;
    if (v <= 0xffff) return 16;
    if (std::uint64_t{v} <= 0xffffffffu) return 32;
    return 64;
}

}  // namespace

// Values must be below `variants`. More than 16 variants are written as raw bytes, fewer are
// packed.
void write_index(Buf& out, Bytes values, unsigned variants) {
    if (values.empty()) return;
    const unsigned mode = mode_for_variants(variants);
    if (mode == 0) {
        out.insert(out.end(), values.begin(), values.end());
        return;
    }
    pack_digits(out, values.size(), mode, [&](auto&& emit) {
        for (std::uint8_t v : values) emit(v);
    });
}

bool read_index(Reader& in, std::size_t n, unsigned variants, std::vector<std::uint8_t>& out) {
    out.clear();
    if (n == 0) return true;
    const unsigned mode = mode_for_variants(variants);
    const std::uint8_t* src = nullptr;
    // The packed bytes are claimed before `out` grows, so a count the input cannot back fails
    // before memory is allocated for it.
    if (!in.take(bytes_for(n, mode), src)) return false;
    if (mode == 0) {
        out.assign(src, src + n);
    } else {
        out.resize(n);
        if (!unpack(mode, src, n, 0, out.data())) return false;
    }
    // The base can be larger than the number of variants: with 5 variants packed in base 6, the
    // digit 5 unpacks but names no variant. With 256, every byte is valid.
    if (variants < 256) {
        for (std::uint8_t v : out)
            if (v >= variants) return false;
    }
    return true;
}

// Writes the parts as one joined stream: a header, the minimum if an offset is used, then the raw
// or packed bytes. The header is twice the mode, less one when there is an offset.
void write_bytes(Buf& out, std::span<const Bytes> parts) {
    std::size_t n = 0;
    for (Bytes p : parts) n += p.size();
    // For one or two bytes a header would cost what packing saves, so they go out bare.
    if (n <= 2) {
        for (Bytes p : parts) out.insert(out.end(), p.begin(), p.end());
        return;
    }
    // Scanned in blocks so that a stream which cannot pack (a range of 16 or more: no mode fits,
    // with or without offset) stops the scan early; image data shows that in its first block.
    std::uint8_t lo = 255, hi = 0;
    for (Bytes p : parts) {
        for (std::size_t at = 0; at < p.size() && !(hi >= lo && hi - lo >= 16); at += 64) {
            const std::size_t end = std::min(p.size(), at + 64);
            for (std::size_t i = at; i < end; ++i) {
                lo = p[i] < lo ? p[i] : lo;
                hi = p[i] > hi ? p[i] : hi;
            }
        }
    }
    // After an early stop lo and hi are not final, but a spread of 16 means hi is at least 16, so
    // both modes are 0 whatever follows.
    const unsigned basic = mode_for_range(hi);
    const unsigned shifted = mode_for_range(hi - lo);
    // The offset costs one more byte, so it must bring a denser mode. For 100 to 105 the plain
    // mode is 0 and the shifted one 2: header 3, minimum 100, then 78 and 207, four bytes in place
    // of seven.
    const bool offset = n >= 6 && shifted > basic;
    const unsigned mode = offset ? shifted : basic;
    out.push_back(static_cast<std::uint8_t>(offset ? 2 * mode - 1 : 2 * mode));
    if (offset) out.push_back(static_cast<std::uint8_t>(lo));
    if (mode == 0) {
        out.reserve(out.size() + n);
        for (Bytes p : parts) out.insert(out.end(), p.begin(), p.end());
        return;
    }
    const unsigned sub = offset ? lo : 0;
    pack_digits(out, n, mode, [&](auto&& emit) {
        for (Bytes p : parts)
            for (std::uint8_t b : p) emit(b - sub);
    });
}

// On success out.data points either into the input (raw streams) or into out.own (unpacked ones),
// so a raw column is usable only while the input lives. For n == 0 it stays null.
bool read_bytes(Reader& in, std::size_t n, ByteColumn& out) {
    out.data = nullptr;
    out.own.clear();
    if (n == 0) return true;
    if (n <= 2) return in.take(n, out.data);
    const std::uint8_t* p = nullptr;
    if (!in.take(1, p)) return false;
    const unsigned header = *p;
    if (header > 10) return false;
    const bool offset = header & 1;
    // Undoes the header for both parities: 3 and 4 both give mode 2, and only the odd one has an
    // offset.
    const unsigned mode = (header + 1) / 2;
    std::uint8_t lo = 0;
    if (offset) {
        if (!in.take(1, p)) return false;
        lo = *p;
    }
    if (mode == 0) return in.take(n, out.data);
    // The packed size is known before anything is allocated for the unpacked bytes.
    const std::uint8_t* src = nullptr;
    if (!in.take(bytes_for(n, mode), src)) return false;
    out.own.resize(n);
    if (!unpack(mode, src, n, lo, out.own.data())) return false;
    out.data = out.own.data();
    return true;
}

// Writes a header, the minimum at full width if an offset is used, then the values at the chosen
// width. The header counts how often the full width was halved, doubled, less one with an offset.
template <class U>
void write_ints(Buf& out, std::span<const U> values) {
    constexpr unsigned W = sizeof(U) * 8;
    const std::size_t n = values.size();
    if (n == 0) return;
    // A header would save nothing on a single 16-bit value.
    if (W == 16 && n == 1) {
        put_le(out, values[0], 2);
        return;
    }
    auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    const U lo = *lo_it, hi = *hi_it;
    const unsigned basic = std::min(W, width_class(hi));
    const unsigned shifted = std::min(W, width_class(static_cast<U>(hi - lo)));
    // For the 32-bit values 1000 to 1005 the plain width is 16 and the shifted one 8. The header
    // is 3 (two halvings, offset), followed by 1000 in four bytes and the differences 0 to 5.
    const bool offset = n >= 6 && shifted < basic;
    const unsigned width = offset ? shifted : basic;
    unsigned halvings = 0;
    for (unsigned w = W; w > width; w /= 2) ++halvings;
    out.push_back(static_cast<std::uint8_t>(offset ? 2 * halvings - 1 : 2 * halvings));
    const U sub = offset ? lo : U{0};
    if (offset) put_le(out, lo, W / 8);
    if (width == 8) {
        std::vector<std::uint8_t>& narrow = narrowing_scratch(n);
        for (std::size_t i = 0; i < n; ++i) narrow[i] = static_cast<std::uint8_t>(values[i] - sub);
        // write_bytes adds a header of its own and may pack further, so the differences 0 to 5
        // above take three bytes rather than six.
        write_bytes(out, Bytes(narrow));
        release_large(narrow);
        return;
    }
    out.reserve(out.size() + n * (width / 8));
    for (U v : values) put_le(out, static_cast<U>(v - sub), width / 8);
}

template <class U>
bool read_ints(Reader& in, std::size_t n, std::vector<U>& out) {
    constexpr unsigned W = sizeof(U) * 8;
    out.clear();
    if (n == 0) return true;
    const std::uint8_t* p = nullptr;
    if (W == 16 && n == 1) {
        if (!in.take(2, p)) return false;
        out.push_back(get_le<U>(p, 2));
        return true;
    }
    if (!in.take(1, p)) return false;
    const unsigned header = *p;
    // Twice the halvings that lead down to 8 bits: three from 64, two from 32, one from 16.
    constexpr unsigned max_header = W == 64 ? 6 : W == 32 ? 4 : 2;
    if (header > max_header) return false;
    const bool offset = header & 1;
    const unsigned width = W >> ((header + 1) / 2);
    U lo = 0;
    if (offset) {
        if (!in.take(W / 8, p)) return false;
        lo = get_le<U>(p, W / 8);
    }
    if (width == 8) {
        ByteColumn narrow;
        if (!read_bytes(in, n, narrow)) return false;
        out.resize(n);
        // The sum is cut back to U, so it wraps at the width of the type, undoing the writer's
        // subtraction.
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<U>(lo + narrow.data[i]);
        return true;
    }
    const unsigned step = width / 8;
    // Dividing avoids an overflow: once this test has passed, n * step is at most in.left.
    if (n > in.left / step) return false;
    if (!in.take(n * step, p)) return false;
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<U>(lo + get_le<U>(p + i * step, step));
    return true;
}

// The template bodies are in this file, so other translation units can link only to the widths
// listed here.
template void write_ints<std::uint16_t>(Buf&, std::span<const std::uint16_t>);
template void write_ints<std::uint32_t>(Buf&, std::span<const std::uint32_t>);
template void write_ints<std::uint64_t>(Buf&, std::span<const std::uint64_t>);
template bool read_ints<std::uint16_t>(Reader&, std::size_t, std::vector<std::uint16_t>&);
template bool read_ints<std::uint32_t>(Reader&, std::size_t, std::vector<std::uint32_t>&);
template bool read_ints<std::uint64_t>(Reader&, std::size_t, std::vector<std::uint64_t>&);

// Writes one byte per length, with 255 meaning that the real length follows in a second stream.
// The lengths 3, 300, 255 become the bytes 3, 255, 255 and then the integers 300, 255.
void write_lengths(Buf& out, std::span<const std::uint64_t> lengths) {
    if (lengths.empty()) return;
    std::vector<std::uint8_t>& small = narrowing_scratch(lengths.size());
    std::size_t long_count = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // A length of exactly 255 must count as long too, since its byte is the marker.
        small[i] = lengths[i] >= 255 ? std::uint8_t{255} : static_cast<std::uint8_t>(lengths[i]);
        long_count += lengths[i] >= 255;
    }
    write_bytes(out, Bytes(small));
    release_large(small);
    if (long_count == 0) return;
    // The long ones narrow again in write_ints (an offset can bring them down to bytes): the
    // scratch is free by now.
    std::vector<std::uint64_t> long_ones;
    long_ones.reserve(long_count);
    for (const std::uint64_t length : lengths)
        if (length >= 255) long_ones.push_back(length);
    write_ints<std::uint64_t>(out, long_ones);
}

// Reads both streams back in order and adds up the lengths into `total`, refusing a sum above
// max_length_sum.
bool read_lengths(Reader& in, std::size_t n, std::vector<std::uint64_t>& lengths, std::size_t& total) {
    lengths.clear();
    total = 0;
    if (n == 0) return true;
    ByteColumn small;
    if (!read_bytes(in, n, small)) return false;
    std::size_t long_count = 0;
    for (std::size_t i = 0; i < n; ++i) long_count += small.data[i] == 255;
    std::vector<std::uint64_t> long_ones;
    if (long_count && !read_ints<std::uint64_t>(in, long_count, long_ones)) return false;
    lengths.resize(n);
    std::uint64_t sum = 0;
    std::size_t next_long = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // long_ones has one entry for each 255 counted above, so next_long stays within it.
        const std::uint64_t len = small.data[i] == 255 ? long_ones[next_long++] : small.data[i];
        // Compared by subtraction because sum + len could wrap; sum is at most max_length_sum
        // here, so the difference cannot.
        if (len > max_length_sum - sum) return false;
        sum += len;
        lengths[i] = len;
    }
    total = static_cast<std::size_t>(sum);
    return true;
}

namespace {

bool valid_utf8(Bytes b) {
    const std::uint8_t* p = b.data();
    const std::uint8_t* end = p + b.size();
    auto cont = [&](const std::uint8_t* q, unsigned lo = 0x80, unsigned hi = 0xbf) {
        // The bound comes before the read, and callers test the following bytes in order, so a
        // sequence cut off at the end stops at the first missing byte.
        return q < end && *q >= lo && *q <= hi;
    };
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c >= 0xc2 && c <= 0xdf) {
            if (!cont(p + 1)) return false;
            p += 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            const unsigned lo = c == 0xe0 ? 0xa0 : 0x80;
            const unsigned hi = c == 0xed ? 0x9f : 0xbf;  // no surrogates
            if (!cont(p + 1, lo, hi) || !cont(p + 2)) return false;
            p += 3;
        } else if (c >= 0xf0 && c <= 0xf4) {
            const unsigned lo = c == 0xf0 ? 0x90 : 0x80;
            const unsigned hi = c == 0xf4 ? 0x8f : 0xbf;  // nothing above U+10FFFF
            if (!cont(p + 1, lo, hi) || !cont(p + 2) || !cont(p + 3)) return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// `bytes` holds all texts joined and `lengths` says where each one ends. The whole is checked
// once, and after that only the cuts between texts.
bool valid_text(Bytes bytes, std::span<const std::uint64_t> lengths) {
    // In pure ASCII every byte is a whole character, so no cut can split one.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; })) return true;
    if (!valid_utf8(bytes)) return false;
    std::size_t pos = 0;
    for (std::uint64_t len : lengths) {
        pos += static_cast<std::size_t>(len);
        // A text must not begin with a continuation byte: c3 a9 is valid as a whole, but lengths 1
        // and 1 would cut the character in two. A cut at the very end has no byte to look at.
        if (pos < bytes.size() && (bytes[pos] & 0xc0) == 0x80) return false;
    }
    return true;
}

}  // namespace protocol::wire
