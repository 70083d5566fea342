#pragma once
// Formatting Fluent messages: a bundle holds the messages of one language and writes a pattern
// with named arguments into text.
//
// Placeables are written without Unicode isolation marks. Numbers are written without digit
// grouping and without added fraction digits (60 gives "60", 1234 gives "1234", 2.5 gives "2.5");
// a number literal keeps the fraction digits it was written with ("{ 1.50 }" gives "1.50").
// What cannot be resolved is written as the reference in braces ("{$email}", "{other-message}")
// and reported as an error; formatting always produces a text.
#include "core/locale/fluent.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovik::locale {

// A named argument: a text or a number.
using FluentValue = std::variant<std::string, double>;
using FluentArgs = std::map<std::string, FluentValue, std::less<>>;

struct FormatError {
    std::string message;  // "Unknown variable: $seconds"
    bool operator==(const FormatError&) const = default;
};

// One line for logs: [Unknown variable: $seconds, …]
std::string describe(const std::vector<FormatError>& errors);

// `min_fraction_digits` pads the fraction with zeros (number literals keep what they show).
std::string format_number(double value, int min_fraction_digits = 0);

// The messages and terms of one language. Formatting only reads the bundle, so one bundle may be
// used from several threads at once.
class Bundle {
public:
    explicit Bundle(std::string locale);

    // Registers the resource's messages and terms in order. An id that is registered already keeps
    // its first definition; each such repeat gives one error
    // ("Attempt to override an existing message: \"id\"").
    std::vector<std::string> add_resource(Resource resource);

    const std::string& locale() const { return locale_; }
    const Message* message(std::string_view id) const;
    const Message* term(std::string_view id) const;

    // Errors are appended to `errors`; `args` may be null (no arguments given).
    std::string format_pattern(const Pattern& pattern, const FluentArgs* args, std::vector<FormatError>& errors) const;

private:
    std::string locale_;
    std::vector<std::unique_ptr<const Resource>> resources_;
    std::map<std::string, const Message*, std::less<>> messages_;
    std::map<std::string, const Message*, std::less<>> terms_;
};

}  // namespace tovik::locale
