/*
 * Lays out a batch of values column by column: the streams of one field for the whole batch come
 * before those of the next field. Encoding pushes the values and then writes once; decoding calls
 * read once with the number of values and then next once per value. Composite codecs work out how
 * many inner values follow from their own flags, lengths or indexes and pass that count to the
 * inner read. Write and read must therefore visit the streams in the same order. The next methods
 * check nothing and rely on a read that returned true.
 */
#pragma once
// The generic codec: one component per kind of type (integers, bool, text, bytes, arrays,
// optionals, lists, records, enums), composed along each generated type's field list.
//
// Codec<T>::Enc collects the streams of a sequence of values (push), then writes them in stream
// order (write). Codec<T>::Dec reads the streams of n values, checking each as it goes (read), then
// builds the values in sequence order (next). Encoders keep views into the values they were given,
// so a value must outlive its encoder; decoders keep views into the input until built.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/schema_traits.hpp"
#include "base/secret.hpp"
#include "protocol/wire.hpp"

namespace protocol::codec {

using wire::Buf;
using wire::Bytes;
using wire::Reader;

// Declared without a body, so a type that matches no specialisation below fails to compile instead
// of getting a default encoding.
template <class T>
struct Codec;

// Takes the field's type out of a pointer to member: for a member int S::x, member_t<&S::x> is
// int. RecordCodec uses it to pick the codec of each listed field.
template <class M>
struct member_type;
template <class C, class F>
struct member_type<F C::*> {
    using type = F;
};
template <auto M>
using member_t = typename member_type<decltype(M)>::type;

// One-byte integers go through the byte stream, wider ones through the integer stream. Plain char
// fits neither concept, and bool is kept out of WideInt because it has its own codec.
template <class T>
concept Byte = std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int8_t>;
template <class T>
concept WideInt = std::is_integral_v<T> && !std::is_same_v<T, bool> && (sizeof(T) >= 2) && (sizeof(T) <= 8);
template <class T>
concept Text = std::is_same_v<T, std::string> || std::is_same_v<T, base::SecretString>;

// A view, not a copy: the text must stay alive and unchanged until the encoder has written.
template <class T>
inline Bytes as_bytes(const T& s) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

template <>
struct Codec<bool> {
    struct Enc {
        std::vector<std::uint8_t> v;
        // A flag is stored as 0 or 1 and written as an index with two possible values, the same
        // form that optionals use for presence.
        void push(bool b) { v.push_back(b); }
        void write(Buf& out) const { wire::write_index(out, v, 2); }
    };
    struct Dec {
        std::vector<std::uint8_t> v;
        std::size_t i = 0;
        bool read(Reader& in, std::size_t n) { return wire::read_index(in, n, 2, v); }
        bool next() { return v[i++] != 0; }
    };
};

template <Byte T>
struct Codec<T> {
    struct Enc {
        std::vector<std::uint8_t> v;
        // The cast keeps the bit pattern: an int8_t of -1 travels as 255, and next casts it back
        // to -1.
        void push(T b) { v.push_back(static_cast<std::uint8_t>(b)); }
        void write(Buf& out) const { wire::write_bytes(out, Bytes(v)); }
    };
    struct Dec {
        wire::ByteColumn c;
        std::size_t i = 0;
        bool read(Reader& in, std::size_t n) { return wire::read_bytes(in, n, c); }
        T next() { return static_cast<T>(c.data[i++]); }
    };
};

// Signed values travel as the unsigned type of the same width: an int16_t of -1 becomes 65535 and
// is cast back by next. No zigzag step is applied here, so small negative numbers reach write_ints
// as large ones.
template <WideInt T>
struct Codec<T> {
    using U = std::make_unsigned_t<T>;
    struct Enc {
        std::vector<U> v;
        void push(T x) { v.push_back(static_cast<U>(x)); }
        void write(Buf& out) const { wire::write_ints<U>(out, v); }
    };
    struct Dec {
        std::vector<U> v;
        std::size_t i = 0;
        bool read(Reader& in, std::size_t n) { return wire::read_ints<U>(in, n, v); }
        T next() { return static_cast<T>(v[i++]); }
    };
};

template <Text T>
struct Codec<T> {
    struct Enc {
        std::vector<std::uint64_t> lengths;
        std::vector<Bytes> parts;
        void push(const T& s) {
            lengths.push_back(s.size());
            parts.push_back(as_bytes(s));
        }
        // The lengths of the whole batch come first, then the texts joined without separators:
        // "ab" and "c" give the lengths 2, 1 and the bytes abc. The bytes are appended directly,
        // not through write_bytes, and the decoder mirrors this with take.
        void write(Buf& out) const {
            wire::write_lengths(out, lengths);
            for (Bytes p : parts) out.insert(out.end(), p.begin(), p.end());
        }
    };
    struct Dec {
        std::vector<std::uint64_t> lengths;
        const std::uint8_t* base = nullptr;
        std::size_t pos = 0, i = 0;
        bool read(Reader& in, std::size_t n) {
            std::size_t total = 0;
            // The order matters: the lengths yield total, total bounds the bytes taken, and the
            // text check needs both. A failure at one step skips the later ones, so base is not
            // used before it is set.
            return wire::read_lengths(in, n, lengths, total) && in.take(total, base) &&
                   wire::valid_text(Bytes(base, total), lengths);
        }
        T next() {
            // pos is the sum of the lengths already consumed. With lengths 2, 1 the second text
            // starts at 2, so values have to be built in sequence order and once each.
            const auto len = static_cast<std::size_t>(lengths[i++]);
            const char* p = reinterpret_cast<const char*>(base) + pos;
            pos += len;
            return T(std::string_view(p, len));
        }
    };
};

// Byte lists get their own codec so that their joined contents pass through the byte stream as one
// run. The general list codec below excludes std::uint8_t to leave this one as the match.
template <>
struct Codec<std::vector<std::uint8_t>> {
    struct Enc {
        std::vector<std::uint64_t> lengths;
        std::vector<Bytes> parts;
        void push(const std::vector<std::uint8_t>& b) {
            lengths.push_back(b.size());
            parts.push_back(Bytes(b));
        }
        void write(Buf& out) const {
            wire::write_lengths(out, lengths);
            // Joins the parts in push order; the lengths written before them are what lets the
            // decoder cut the run apart again.
            wire::write_bytes(out, parts);
        }
    };
    struct Dec {
        std::vector<std::uint64_t> lengths;
        wire::ByteColumn c;
        std::size_t pos = 0, i = 0;
        bool read(Reader& in, std::size_t n) {
            std::size_t total = 0;
            return wire::read_lengths(in, n, lengths, total) && wire::read_bytes(in, total, c);
        }
        std::vector<std::uint8_t> next() {
            const auto len = static_cast<std::size_t>(lengths[i++]);
            const std::uint8_t* p = c.data + pos;
            pos += len;
            return std::vector<std::uint8_t>(p, p + len);
        }
    };
};

// The size is part of the type, so no lengths are written: n arrays are simply n * N bytes.
template <std::size_t N>
struct Codec<std::array<std::uint8_t, N>> {
    struct Enc {
        std::vector<Bytes> parts;
        void push(const std::array<std::uint8_t, N>& a) { parts.push_back(Bytes(a)); }
        void write(Buf& out) const { wire::write_bytes(out, parts); }
    };
    struct Dec {
        wire::ByteColumn c;
        std::size_t i = 0;
        bool read(Reader& in, std::size_t n) {
            // The division guards the product: without it a large n could wrap n * N to a small
            // number, and next would then index past the bytes that were read.
            return n <= std::numeric_limits<std::size_t>::max() / N && wire::read_bytes(in, n * N, c);
        }
        std::array<std::uint8_t, N> next() {
            std::array<std::uint8_t, N> a;
            // Value i occupies N bytes from i * N: with N = 16 the second array is bytes 16 to 31.
            for (std::size_t k = 0; k < N; ++k) a[k] = c.data[i * N + k];
            ++i;
            return a;
        }
    };
};

// One presence flag per value, then the inner streams for the present values alone. The sequence
// 5, none, 7 gives the flags 1, 0, 1 and the inner values 5, 7.
template <class T>
struct Codec<std::optional<T>> {
    struct Enc {
        std::vector<std::uint8_t> present;
        typename Codec<T>::Enc inner;
        void push(const std::optional<T>& o) {
            present.push_back(o.has_value());
            if (o) inner.push(*o);
        }
        void write(Buf& out) const {
            wire::write_index(out, present, 2);
            inner.write(out);
        }
    };
    struct Dec {
        std::vector<std::uint8_t> present;
        typename Codec<T>::Dec inner;
        std::size_t i = 0;
        bool read(Reader& in, std::size_t n) {
            if (!wire::read_index(in, n, 2, present)) return false;
            // Flags are 0 or 1, so their sum is the number of inner values: 1, 0, 1 asks the inner
            // decoder for 2. next must then advance the inner decoder only for a set flag, or
            // later values would shift.
            std::size_t k = 0;
            for (std::uint8_t p : present) k += p;
            return inner.read(in, k);
        }
        std::optional<T> next() {
            if (!present[i++]) return std::nullopt;
            return std::optional<T>(inner.next());
        }
    };
};

// Flattens lists: the lengths of the whole batch, then the elements of all lists as one inner
// sequence. [1, 2], [], [3] gives the lengths 2, 0, 1 and the inner values 1, 2, 3. Nested lists
// repeat this at each level, since the inner codec may itself be a list codec.
template <class T>
requires(!std::is_same_v<T, std::uint8_t>) struct Codec<std::vector<T>> {
    struct Enc {
        std::vector<std::uint64_t> lengths;
        typename Codec<T>::Enc inner;
        void push(const std::vector<T>& v) {
            lengths.push_back(v.size());
            for (const auto& e : v) inner.push(e);
        }
        void write(Buf& out) const {
            wire::write_lengths(out, lengths);
            inner.write(out);
        }
    };
    struct Dec {
        std::vector<std::uint64_t> lengths;
        typename Codec<T>::Dec inner;
        std::size_t i = 0;
        // Every element takes at least one bit of some stream, and each stream checks the input
        // before it allocates, so an announced count cannot reserve more than the input can hold.
        bool read(Reader& in, std::size_t n) {
            std::size_t total = 0;
            // total is the sum of the lengths, so the inner decoder is read once for the whole
            // batch and next merely deals its values out, length by length.
            return wire::read_lengths(in, n, lengths, total) && inner.read(in, total);
        }
        std::vector<T> next() {
            const auto len = static_cast<std::size_t>(lengths[i++]);
            std::vector<T> v;
            v.reserve(len);
            for (std::size_t k = 0; k < len; ++k) v.push_back(inner.next());
            return v;
        }
    };
};

// Carries an enum value as its bare index. The count N bounds the index in both write and read, so
// the two sides must agree on it.
template <std::size_t N>
struct Codec<EnumIndex<N>> {
    struct Enc {
        std::vector<std::uint8_t> v;
        void push(EnumIndex<N> e) { v.push_back(e.index); }
        void write(Buf& out) const { wire::write_index(out, v, N); }
    };
    struct Dec {
        std::vector<std::uint8_t> v;
        std::size_t i = 0;
        bool read(Reader& in, std::size_t n) { return wire::read_index(in, n, N, v); }
        EnumIndex<N> next() { return EnumIndex<N>{v[i++]}; }
    };
};

// The enumerator's numeric value is itself the index on the wire, cast without a lookup.
// Enumerators must therefore run from 0 to count - 1 and fit in a byte; renumbering them changes
// the encoding.
template <Described T>
requires(Schema<T>::kind == Kind::Enum) struct Codec<T> {
    static constexpr unsigned N = Schema<T>::count;
    struct Enc {
        std::vector<std::uint8_t> v;
        void push(T e) { v.push_back(static_cast<std::uint8_t>(e)); }
        void write(Buf& out) const { wire::write_index(out, v, N); }
    };
    struct Dec {
        std::vector<std::uint8_t> v;
        std::size_t i = 0;
        bool read(Reader& in, std::size_t n) { return wire::read_index(in, n, N, v); }
        T next() { return static_cast<T>(v[i++]); }
    };
};

// Writes which alternative each value holds, then one group of streams per alternative, in
// declaration order. For a variant of A and B, the sequence B, A, B gives the indexes 1, 0, 1,
// then one A, then two Bs. Reordering the alternatives changes the encoding.
template <class... Vs>
struct Codec<std::variant<Vs...>> {
    using V = std::variant<Vs...>;
    static constexpr std::size_t N = sizeof...(Vs);
    // The index is kept in one byte, so 256 alternatives, numbered 0 to 255, are the most it can
    // tell apart.
    static_assert(N >= 2 && N <= 256);

    struct Enc {
        std::vector<std::uint8_t> index;
        std::tuple<typename Codec<Vs>::Enc...> alts;
        void push(const V& v) {
            index.push_back(static_cast<std::uint8_t>(v.index()));
            std::visit(
                [&](const auto& alt) {
                    using A = std::decay_t<decltype(alt)>;
                    // The encoder is found by its type, so a variant that lists the same type
                    // twice does not compile.
                    std::get<typename Codec<A>::Enc>(alts).push(alt);
                },
                v);
        }
        void write(Buf& out) const {
            wire::write_index(out, index, N);
            // An alternative that received no values still writes its streams, and read_alts
            // likewise calls its decoder with a count of 0, which keeps both sides in step.
            std::apply([&](const auto&... e) { (e.write(out), ...); }, alts);
        }
    };

    struct Dec {
        std::vector<std::uint8_t> index;
        std::tuple<typename Codec<Vs>::Dec...> alts;
        std::size_t i = 0;

        bool read(Reader& in, std::size_t n) {
            if (!wire::read_index(in, n, N, index)) return false;
            std::array<std::size_t, 256> count{};
            // Tallies the values per alternative: the indexes 1, 0, 1 give count[0] = 1 and
            // count[1] = 2. Each decoder needs its total before it can read.
            for (std::uint8_t b : index) ++count[b];
            return read_alts(in, count, std::index_sequence_for<Vs...>{});
        }
        V next() {
            // The index is known only at run time while std::get needs a constant, so a table
            // holds one build function per alternative and the stored index selects it.
            static constexpr auto builders = table(std::index_sequence_for<Vs...>{});
            return builders[index[i++]](*this);
        }

    private:
        template <std::size_t... I>
        bool read_alts(Reader& in, const std::array<std::size_t, 256>& count, std::index_sequence<I...>) {
            // The fold runs in declaration order, matching write, and stops at the first decoder
            // that fails.
            return (std::get<I>(alts).read(in, count[I]) && ...);
        }
        template <std::size_t I>
        static V build(Dec& d) {
            return V(std::in_place_index<I>, std::get<I>(d.alts).next());
        }
        template <std::size_t... I>
        static constexpr std::array<V (*)(Dec&), N> table(std::index_sequence<I...>) {
            return {&build<I>...};
        }
    };
};

template <class T, class Fields>
struct RecordCodec;

// One encoder or decoder per listed field. The records (1, x) and (2, y) are written as 1, 2 and
// then x, y. The field list must follow the member order of T, because next fills T's braces by
// position: two swapped fields of the same type would still compile but exchange their values.
template <class T, auto... Ms>
struct RecordCodec<T, FieldList<Ms...>> {
    struct Enc {
        std::tuple<typename Codec<member_t<Ms>>::Enc...> fields;
        void push(const T& v) { push_all(v, std::index_sequence_for<member_t<Ms>...>{}); }
        void write(Buf& out) const {
            std::apply([&](const auto&... e) { (e.write(out), ...); }, fields);
        }

    private:
        template <std::size_t... I>
        void push_all(const T& v, std::index_sequence<I...>) {
            (std::get<I>(fields).push(v.*Ms), ...);
        }
    };
    struct Dec {
        std::tuple<typename Codec<member_t<Ms>>::Dec...> fields;
        bool read(Reader& in, std::size_t n) {
            // Each field is present in each record, so all the decoders get the same n; the first
            // failure ends the read.
            return std::apply([&](auto&... d) { return (d.read(in, n) && ...); }, fields);
        }
        // Braced initialisation evaluates left to right, so fields are taken in declaration order.
        T next() {
            return std::apply([](auto&... d) { return T{d.next()...}; }, fields);
        }
    };
};

template <Described T>
requires(Schema<T>::kind == Kind::Record) struct Codec<T> : RecordCodec<T, typename Schema<T>::fields> {
};

// A described variant is a struct around a std::variant member named value. The wrapper adds
// nothing to the encoding; it is removed on push and put back by next.
template <Described T>
requires(Schema<T>::kind == Kind::Variant) struct Codec<T> {
    using Inner = Codec<decltype(T::value)>;
    struct Enc {
        typename Inner::Enc inner;
        void push(const T& v) { inner.push(v.value); }
        void write(Buf& out) const { inner.write(out); }
    };
    struct Dec {
        typename Inner::Dec inner;
        bool read(Reader& in, std::size_t n) { return inner.read(in, n); }
        T next() { return T{inner.next()}; }
    };
};

// A sequence of values, as the encoding defines it; a frame carries a sequence of one.
template <class T>
void encode_sequence(std::span<const T> values, Buf& out) {
    typename Codec<T>::Enc enc;
    // Nothing can be written until the last value is pushed, because the first stream already
    // spans the whole batch. The number of values is not written either, so the decoder has to be
    // told it.
    for (const T& v : values) enc.push(v);
    enc.write(out);
}

template <class T>
std::optional<std::vector<T>> decode_sequence(Bytes input, std::size_t n) {
    typename Codec<T>::Dec dec;
    Reader in{input.data(), input.size()};
    // Input left over after the last stream is refused just like a failed read, so a wrong n or
    // trailing bytes cannot pass unnoticed when they leave bytes behind.
    if (!dec.read(in, n) || in.left != 0) return std::nullopt;
    std::vector<T> out;
    out.reserve(n);
    // Building starts only after the whole input was accepted, so a caller gets n values or none.
    for (std::size_t i = 0; i < n; ++i) out.push_back(dec.next());
    return out;
}

template <class T>
void encode_value(const T& value, Buf& out) {
    // Views the value in place as a span of one, without copying it.
    encode_sequence<T>(std::span<const T>(&value, 1), out);
}

template <class T>
std::optional<T> decode_value(Bytes input) {
    typename Codec<T>::Dec dec;
    Reader in{input.data(), input.size()};
    // The same acceptance rule as decode_sequence with n = 1, but without a vector around the
    // single result.
    if (!dec.read(in, 1) || in.left != 0) return std::nullopt;
    return dec.next();
}

}  // namespace protocol::codec
