#pragma once
// The per-variant functions the message sets dispatch to, for the generated translation units
// that instantiate them family by family.
#include <optional>
#include <string>
#include <variant>

#include "protocol/codec.hpp"
#include "protocol/format.hpp"
#include "protocol/message_set.hpp"

namespace protocol::codec {

template <class V, std::size_t I>
void encode_variant(const std::variant_alternative_t<I, V>& alt, wire::Buf& out) {
    typename Codec<std::variant_alternative_t<I, V>>::Enc enc;
    enc.push(alt);
    enc.write(out);
}

template <class V, std::size_t I>
std::optional<V> decode_variant(wire::Bytes body) {
    typename Codec<std::variant_alternative_t<I, V>>::Dec dec;
    Reader in{body.data(), body.size()};
    if (!dec.read(in, 1) || in.left != 0) return std::nullopt;
    return std::optional<V>(std::in_place, std::in_place_index<I>, dec.next());
}

template <class V, std::size_t I>
void format_variant(std::string& out, const std::variant_alternative_t<I, V>& alt) {
    format::append_value(out, alt);
}

}  // namespace protocol::codec
