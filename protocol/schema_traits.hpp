#pragma once
// What the generated message types tell the generic codec and printer about themselves.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace protocol {

enum class Kind { Record, Enum, Variant };

// Schema<T> describes a generated type:
//  Record:  name, unnamed (one value printed in parentheses), field_names, secret, fields;
//  Enum:    name, count, names (an enum class without fields);
//  Variant: name (a struct whose `value` is a std::variant of per-variant records).
template <class T>
struct Schema;

template <auto... Members>
struct FieldList {};

// A field-less enumeration known only by its number of variants.
template <std::size_t N>
struct EnumIndex {
    static_assert(N >= 2 && N <= 256);
    std::uint8_t index = 0;
    bool operator==(const EnumIndex&) const = default;
};

template <class T>
concept Described = requires {
    Schema<T>::kind;
};

}  // namespace protocol
