/*
 * Builds random messages and checks that encoding then decoding gives them back unchanged. The two
 * entry points at the end take a list of variant indexes and bind the matching encode, decode and
 * format functions. For each index a freshly seeded Random builds messages by walking the type
 * recursively: make creates a value, and fill picks a rule from the traits below or from the
 * type's Schema. All draws come from one generator, so a change in their order changes every later
 * value from that seed.
 */
#pragma once
// Random values of any generated protocol type, and the round trip of every variant of a message
// set through its frame encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/messages.hpp"

namespace round_trip {

using namespace protocol;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_array : std::false_type {};
// Matches byte arrays only; an array of another element type would fall through to the Schema
// branches of fill.
template <std::size_t N>
struct is_array<std::array<std::uint8_t, N>> : std::true_type {};
template <class T>
struct is_variant : std::false_type {};
template <class... Ts>
struct is_variant<std::variant<Ts...>> : std::true_type {};
template <class T>
struct is_enum_index : std::false_type {};
// N is an exclusive bound: fill draws indexes from 0 to N - 1.
template <std::size_t N>
struct is_enum_index<EnumIndex<N>> : std::true_type {
    static constexpr std::size_t count = N;
};

class Random {
public:
    explicit Random(std::uint32_t seed) : rng_(seed) {}

    // The distribution includes both ends, hence n - 1. n must be at least 1, because 0 would wrap
    // round to the full 64-bit range.
    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }

    template <class T>
    T make(int depth = 0) {
        // Value-initialized first, so an optional or vector that fill leaves alone is empty.
        T v{};
        fill(v, depth);
        return v;
    }

private:
    // Small values, values at the edges of each width and anything in between, so that every
    // width class, offset choice and sign shows up.
    template <class I>
    I integer() {
        using U = std::make_unsigned_t<I>;
        // Results 3 and 4 both reach the default, so two draws in five are raw generator output.
        switch (below(5)) {
            case 0: return static_cast<I>(below(16));
            // For an 8-bit type this gives 255, 254 or 253, which become -1, -2 or -3 when signed.
            case 1: return static_cast<I>(std::numeric_limits<U>::max() - below(3));
            case 2: return static_cast<I>(-static_cast<std::int64_t>(below(1000)) - 1);  // negative when signed
            // The generator yields 32 bits, so a 64-bit integer from here stays below 2^32; larger
            // ones come from the two cases above.
            default: return static_cast<I>(rng_());
        }
    }

    std::string text() {
        static const char* pieces[] = {"a", "Z", " ", "\"", "\\", "\n", "\t", "é", "ß", "€", "日本", "😀", "Σ"};
        std::string s;
        // n is a minimum in bytes. Whole pieces are added to keep the UTF-8 valid, so a target of
        // 7 can end at 12 when "日本" follows 6 bytes.
        const std::uint64_t n = below(6) == 0 ? 250 + below(80) : below(8);  // some over 255 bytes
        while (s.size() < n) s += pieces[below(std::size(pieces))];
        return s;
    }

    // The order of the branches matters: bool is also integral but has no unsigned counterpart for
    // integer, and byte vectors must be caught before vectors in general. Schema is consulted
    // last, once the standard types are ruled out.
    template <class T>
    void fill(T& v, int depth) {
        if constexpr (std::is_same_v<T, bool>) {
            v = below(2);
        } else if constexpr (std::is_integral_v<T>) {
            v = integer<T>();
        } else if constexpr (std::is_same_v<T, std::string>) {
            v = text();
        } else if constexpr (std::is_same_v<T, SecretString>) {
            v = SecretString(text());
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
            v.resize(below(3) == 0 ? below(600) : below(8));
            // A power of two from 1 to 256. With 4 the bytes lie between 200 and 203, a narrow
            // spread away from zero; with 256 they wrap past 255 and cover every value.
            const unsigned range = 1u << below(9);
            for (auto& b : v) b = static_cast<std::uint8_t>(200 + below(range));
        } else if constexpr (is_array<T>::value) {
            const unsigned range = 1u << below(9);
            for (auto& b : v) b = static_cast<std::uint8_t>(below(range));
        } else if constexpr (is_optional<T>::value) {
            if (below(3)) v = make<typename T::value_type>(depth + 1);
        } else if constexpr (is_vector<T>::value) {
            // Below depth 3 vectors stay empty, which ends the recursion for types that contain
            // themselves through a vector.
            const std::uint64_t n = depth > 3 ? 0 : below(4);
            for (std::uint64_t i = 0; i < n; ++i) v.push_back(make<typename T::value_type>(depth + 1));
        } else if constexpr (is_enum_index<T>::value) {
            v.index = static_cast<std::uint8_t>(below(is_enum_index<T>::count));
        } else if constexpr (is_variant<T>::value) {
            fill_variant(v, below(std::variant_size_v<T>), depth, std::make_index_sequence<std::variant_size_v<T>>{});
        } else if constexpr (Schema<T>::kind == Kind::Enum) {
            v = static_cast<T>(below(Schema<T>::count));
        } else if constexpr (Schema<T>::kind == Kind::Variant) {
            fill(v.value, depth);
        } else {
            fill_fields(v, depth, typename Schema<T>::fields{});
        }
    }

    // The fold visits every index, but only the picked one calls make, so the other alternatives
    // use up no random draws.
    template <class V, std::size_t... I>
    void fill_variant(V& v, std::uint64_t pick, int depth, std::index_sequence<I...>) {
        ((pick == I ? void(v.template emplace<I>(make<std::variant_alternative_t<I, V>>(depth + 1))) : void()), ...);
    }

    // The comma fold fills members strictly in list order, which keeps the draws repeatable.
    template <class T, auto... Ms>
    void fill_fields(T& v, [[maybe_unused]] int depth, FieldList<Ms...>) {
        (fill(v.*Ms, depth), ...);
    }

    std::mt19937 rng_;
};

template <class Message, std::size_t I>
Message random_variant(Random& r) {
    // Chosen by position rather than by type, so no conversion can select another alternative.
    return Message(std::in_place_index<I>, r.make<std::variant_alternative_t<I, Message>>());
}

template <class Message, class Encode, class Decode, class Format, std::size_t... I>
void round_trip_every_variant(Encode encode, Decode decode, Format format, std::index_sequence<I...>) {
    // The index arrives as a type, because it has to be a template argument. A failed ASSERT
    // returns from this lambda only, so the remaining variants are still tested.
    auto one = [&](auto index) {
        constexpr std::size_t i = decltype(index)::value;
        // Seeded per variant: the values do not depend on which file tests which variants.
        Random r(20261221 + i);
        for (int rep = 0; rep < 8; ++rep) {
            const Message m = random_variant<Message, i>(r);
            const auto bytes = encode(m);
            const std::span<const std::uint8_t> view(bytes.data(), bytes.size());
            ASSERT_EQ(view[0], i);
            auto back = decode(view);
            ASSERT_TRUE(back.has_value()) << "variant " << i << ": " << format(m);
            ASSERT_TRUE(*back == m) << "variant " << i << ": " << format(m) << "\nbecame " << format(*back);
            // Encoding the decoded value must give identical bytes, which catches differences that
            // the comparison of values would not show.
            const auto again = encode(*back);
            ASSERT_TRUE(
                std::equal(again.data(), again.data() + again.size(), bytes.data(), bytes.data() + bytes.size()));
            // Every proper prefix is refused: no stream may end early unnoticed.
            for (std::size_t cut : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
                // Three lengths stand for all prefixes: a 24-byte message is cut to 0, 12 and 23
                // bytes.
                ASSERT_FALSE(decode(view.first(cut)).has_value()) << "variant " << i << " cut at " << cut;
            }
        }
    };
    (one(std::integral_constant<std::size_t, I>{}), ...);
}

// The indexes are positions in the whole ServerMessage, not within a family, since each is
// compared with the first encoded byte.
inline void server_variants_survive(auto indexes) {
    round_trip_every_variant<ServerMessage>([](const ServerMessage& m) { return encode_server_message(m); },
                                            [](std::span<const std::uint8_t> b) { return decode_server_message(b); },
                                            [](const ServerMessage& m) { return format_server_message(m); }, indexes);
}

inline void client_variants_survive(auto indexes) {
    round_trip_every_variant<ClientMessage>([](const ClientMessage& m) { return encode_client_message(m); },
                                            [](std::span<const std::uint8_t> b) { return decode_client_message(b); },
                                            [](const ClientMessage& m) { return format_client_message(m); }, indexes);
}

}  // namespace round_trip
