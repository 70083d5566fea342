#pragma once
// The stream kinds of the columnar encoding: bit and packed-index streams, byte packing, integer
// packing, length streams and the UTF-8 check of text. Everything above them (records, enums,
// lists, optionals) is the generic codec in codec.hpp.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/secret.hpp"

namespace protocol::wire {

// Output buffers are wiped on release: a stream may hold the bytes of a password.
using Buf = std::vector<std::uint8_t, base::WipingAllocator<std::uint8_t>>;
using Bytes = std::span<const std::uint8_t>;

// Largest sum of one length stream that a decoder accepts.
inline constexpr std::uint64_t max_length_sum = (std::uint64_t{1} << 51) - 2;

struct Reader {
    const std::uint8_t* p = nullptr;
    std::size_t left = 0;

    bool take(std::size_t n, const std::uint8_t*& out) noexcept {
        if (n > left) return false;
        out = p;
        p += n;
        left -= n;
        return true;
    }
};

// Bytes read from a byte stream: either a view into the input (raw streams) or unpacked here.
struct ByteColumn {
    const std::uint8_t* data = nullptr;
    std::vector<std::uint8_t> own;
};

// Variant indexes of an enum of `variants` variants (2 for bools and presence flags).
void write_index(Buf& out, Bytes values, unsigned variants);
bool read_index(Reader& in, std::size_t n, unsigned variants, std::vector<std::uint8_t>& out);

// A byte stream made of several pieces, packed as one.
void write_bytes(Buf& out, std::span<const Bytes> parts);
inline void write_bytes(Buf& out, Bytes bytes) { write_bytes(out, std::span<const Bytes>(&bytes, 1)); }
bool read_bytes(Reader& in, std::size_t n, ByteColumn& out);

// Integer streams; U is std::uint16_t, std::uint32_t or std::uint64_t.
template <class U>
void write_ints(Buf& out, std::span<const U> values);
template <class U>
bool read_ints(Reader& in, std::size_t n, std::vector<U>& out);

void write_lengths(Buf& out, std::span<const std::uint64_t> lengths);
// `total` is the checked sum of the lengths.
bool read_lengths(Reader& in, std::size_t n, std::vector<std::uint64_t>& lengths, std::size_t& total);

// The concatenated bytes of several strings: valid UTF-8, and no string starts inside a character.
bool valid_text(Bytes bytes, std::span<const std::uint64_t> lengths);

}  // namespace protocol::wire
