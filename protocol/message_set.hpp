#pragma once
// Frames of a message set: the index byte, then the streams of the chosen variant alone. The
// dispatch on the index only declares the per-variant functions; each variant's are compiled with
// the other messages of its schema file (the generated messages_<family>.cpp), so no translation
// unit has to build the codec of every message at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "protocol/wire.hpp"

namespace protocol::codec {

// The body of variant I after its index byte, with the bytes of the generic codec for a sequence
// of one; defined in "protocol/message_variant.hpp".
template <class V, std::size_t I>
void encode_variant(const std::variant_alternative_t<I, V>& alt, wire::Buf& out);
template <class V, std::size_t I>
std::optional<V> decode_variant(wire::Bytes body);
template <class V, std::size_t I>
void format_variant(std::string& out, const std::variant_alternative_t<I, V>& alt);

// A message set of more than sixteen variants carries its index as one raw byte, as the generic
// enum codec writes it for a sequence of one.
template <class V>
struct MessageSet;

template <class... Vs>
struct MessageSet<std::variant<Vs...>> {
    using V = std::variant<Vs...>;
    static constexpr std::size_t N = sizeof...(Vs);
    static_assert(N > 16 && N <= 256);

    static void encode(const V& v, wire::Buf& out) {
        // Growing a wiped buffer wipes every block it leaves; most frames fit in the first one.
        out.reserve(256);
        out.push_back(static_cast<std::uint8_t>(v.index()));
        static constexpr auto encoders = table<Encoder>(std::index_sequence_for<Vs...>{});
        encoders[v.index()](v, out);
    }

    static std::optional<V> decode(wire::Bytes input) {
        if (input.empty() || input[0] >= N) return std::nullopt;
        static constexpr auto decoders = table<Decoder>(std::index_sequence_for<Vs...>{});
        return decoders[input[0]](input.subspan(1));
    }

    static std::string format(const V& v) {
        std::string out;
        static constexpr auto formatters = table<Formatter>(std::index_sequence_for<Vs...>{});
        formatters[v.index()](out, v);
        return out;
    }

private:
    struct Encoder {
        using Fn = void (*)(const V&, wire::Buf&);
        template <std::size_t I>
        static void call(const V& v, wire::Buf& out) {
            encode_variant<V, I>(*std::get_if<I>(&v), out);
        }
    };
    struct Decoder {
        using Fn = std::optional<V> (*)(wire::Bytes);
        template <std::size_t I>
        static std::optional<V> call(wire::Bytes body) {
            return decode_variant<V, I>(body);
        }
    };
    struct Formatter {
        using Fn = void (*)(std::string&, const V&);
        template <std::size_t I>
        static void call(std::string& out, const V& v) {
            format_variant<V, I>(out, *std::get_if<I>(&v));
        }
    };
    template <class Op, std::size_t... I>
    static constexpr std::array<typename Op::Fn, N> table(std::index_sequence<I...>) {
        return {&Op::template call<I>...};
    }
};

}  // namespace protocol::codec
