#pragma once
// The printed form of protocol values: one line, used in logs. All of its rules are here.
//
//   record or variant with fields   Name { field: value, other: value }
//   without fields                  Name
//   one unnamed value               Name(value)
//   integers                        decimal, negative with a minus sign
//   bool                            true / false
//   text                            "..." with \" \\ \t \r \n \0 escaped and other control
//                                   characters as \u{hex}
//   lists, bytes, byte arrays       [1, 2, 3]
//   optional                        None / Some(value)
//   enum                            its variant name (the index, for an enumeration known only
//                                   by its count)
//   secret fields                   the mask, whatever their value
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "protocol/schema_traits.hpp"
#include "base/secret.hpp"

namespace protocol::format {

// Printed in place of a credential's value.
inline constexpr std::string_view mask = "<redacted>";

void append_text(std::string& out, std::string_view text);

template <class T>
void append_value(std::string& out, const T& v);

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_array : std::false_type {};
template <class T, std::size_t N>
struct is_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_variant : std::false_type {};
template <class... Ts>
struct is_variant<std::variant<Ts...>> : std::true_type {};
template <class T>
struct is_enum_index : std::false_type {};
template <std::size_t N>
struct is_enum_index<EnumIndex<N>> : std::true_type {};

template <class T>
void append_integer(std::string& out, T v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

template <class T, auto... Ms>
void append_fields(std::string& out, const T& v, FieldList<Ms...>) {
    std::size_t i = 0;
    auto one = [&](const auto& field) {
        if (i) out += ", ";
        out += Schema<T>::field_names[i];
        out += ": ";
        if (Schema<T>::secret[i])
            out += mask;
        else
            append_value(out, field);
        ++i;
    };
    (one(v.*Ms), ...);
}

template <class T, auto... Ms>
void append_unnamed(std::string& out, const T& v, FieldList<Ms...>) {
    ((Schema<T>::secret[0] ? void(out += mask) : append_value(out, v.*Ms)), ...);
}

}  // namespace detail

template <class T>
void append_value(std::string& out, const T& v) {
    using namespace detail;
    if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        append_integer(out, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        append_text(out, v);
    } else if constexpr (std::is_same_v<T, base::SecretString>) {
        out += mask;
    } else if constexpr (is_optional<T>::value) {
        if (!v) {
            out += "None";
        } else {
            out += "Some(";
            append_value(out, *v);
            out += ')';
        }
    } else if constexpr (is_vector<T>::value || is_array<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ", ";
            first = false;
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, std::uint8_t>)
                append_integer(out, unsigned{e});
            else
                append_value(out, static_cast<const typename T::value_type&>(e));
        }
        out += ']';
    } else if constexpr (is_enum_index<T>::value) {
        append_integer(out, unsigned{v.index});
    } else if constexpr (is_variant<T>::value) {
        std::visit([&](const auto& alt) { append_value(out, alt); }, v);
    } else if constexpr (Schema<T>::kind == Kind::Enum) {
        const auto i = static_cast<std::size_t>(v);
        if (i < Schema<T>::count)
            out += Schema<T>::names[i];
        else
            append_integer(out, i);  // only a hand-built value can be out of range
    } else if constexpr (Schema<T>::kind == Kind::Variant) {
        append_value(out, v.value);
    } else {
        static_assert(Schema<T>::kind == Kind::Record);
        out += Schema<T>::name;
        if constexpr (Schema<T>::field_names.empty()) {
        } else if constexpr (Schema<T>::unnamed) {
            out += '(';
            append_unnamed(out, v, typename Schema<T>::fields{});
            out += ')';
        } else {
            out += " { ";
            append_fields(out, v, typename Schema<T>::fields{});
            out += " }";
        }
    }
}

template <class T>
std::string to_string(const T& v) {
    std::string out;
    append_value(out, v);
    return out;
}

}  // namespace protocol::format
