#pragma once
// Fluent syntax 1.0: the tree of one resource and the parser that builds it.
//
// The parser accepts the whole grammar (terms, attributes, select expressions, calls) so that it
// reports errors and recovers from them exactly where a conforming parser does; the formatter
// (format.hpp) only needs to be good at what our catalogues use. A broken entry becomes `Junk`
// holding one error, and parsing resumes at the next line that can start an entry.
//
// Positions are byte offsets into the UTF-8 source. CR LF counts as one line end; values come out
// with LF only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovik::locale {

struct PatternElement;
using Pattern = std::vector<PatternElement>;

struct Expression;
struct NamedArgument;

struct VariantKey {
    bool is_number = false;
    std::string name;   // identifier key, or the number's source text
    double number = 0;  // number key
};

struct Variant {
    VariantKey key;
    Pattern value;
    bool is_default = false;
};

struct Expression {
    enum class Kind { string_literal, number_literal, variable, message, term, function, select, placeable };
    Kind kind = Kind::string_literal;
    // string_literal: the unescaped text; number_literal: its source text; variable, message, term,
    // function: the identifier (without "$" or "-").
    std::string name;
    std::optional<std::string> attribute;  // message and term references
    double number = 0;                     // number_literal
    int precision = 0;                     // number_literal: digits after the point as written
    // function and term calls: the positional arguments; select: [0] is the selector;
    // placeable: [0] is the inner expression.
    std::vector<Expression> arguments;
    std::vector<NamedArgument> named;
    bool has_call = false;  // a term written with "( … )"
    std::vector<Variant> variants;
};

struct NamedArgument {
    std::string name;
    Expression value;  // a string or number literal
};

struct PatternElement {
    bool is_text = true;
    std::string text;
    Expression expression;  // when !is_text
};

struct Attribute {
    std::string id;
    Pattern value;
};

struct Message {
    std::string id;  // terms without their "-"
    bool is_term = false;
    std::optional<Pattern> value;
    std::vector<Attribute> attributes;
};

struct Comment {
    int level = 0;  // 0 "#", 1 "##", 2 "###"
    std::string content;
};

struct ParseError {
    std::string code;          // "E0003"
    std::string message;       // "Expected token: \"=\""
    std::size_t position = 0;  // byte offset of the error in the source
    std::size_t line = 1;      // 1-based, counting LF
    std::size_t column = 1;    // 1-based, in bytes
};

struct Junk {
    std::string content;
    std::size_t start = 0;
    std::size_t end = 0;
    ParseError error;
};

using Entry = std::variant<Message, Comment, Junk>;

struct Resource {
    std::vector<Entry> entries;
    std::vector<ParseError> errors;  // one per junk entry, in source order

    // The first message (not term) with this id, or null.
    const Message* message(std::string_view id) const;
    const Message* term(std::string_view id) const;
    // Message ids (not terms) in source order, repeats included.
    std::vector<std::string> message_ids() const;
};

Resource parse_resource(std::string_view source);

// The value of a number literal's text: an optional "-", digits, and an optional "." with digits.
// The same in every process locale. Exact (correctly rounded) while the digits without leading
// zeros are at most 19, their value is at most 2^53 and at most 22 of them follow the point, as in
// every catalogue; longer literals come within a few units of the last place.
double parse_number_literal(std::string_view text);

// Names of the variables the pattern refers to, in order of first use, each once (nested
// placeables, select variants and call arguments included).
std::vector<std::string> variable_names(const Pattern& pattern);

// True when the pattern is one text element: formatting it is a copy.
bool is_plain_text(const Pattern& pattern);

// One line per error, for logs: [E0003 at 3:9: Expected token: "=", …]
std::string describe(const std::vector<ParseError>& errors);

}  // namespace tovik::locale
