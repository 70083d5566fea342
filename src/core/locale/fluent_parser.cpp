// Recursive-descent parser of Fluent syntax 1.0.
//
// The cursor works on bytes but treats CR LF as one character, so "\r\n" and "\n" end lines alike
// while positions stay byte offsets of the original text. A lone CR is ordinary text.
//
// Failures are carried as a value: the first error sets `error_` and every parse step returns
// early once it is set; the entry loop turns the failed entry into junk and re-synchronises.
#include "core/locale/fluent.hpp"
#include "base/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace tovik::locale {
namespace {

// Builds the tree of one resource in a forward pass over the bytes. The cursor has two parts, a
// committed offset and a lookahead counted from it: the peek functions move the lookahead, and a
// grammar step then either commits it or drops it, so a construct that turns out to be absent
// consumes nothing. Grammar functions return an empty value or false on failure and leave the
// cursor near the fault, from which the entry loop derives the error position and the extent of
// the junk. Patterns are first gathered as raw pieces and stripped of their common indentation at
// the end. The free functions after the parser search the finished tree, convert number literals
// and print errors.
constexpr int eof = -1;
// Bytes are read as unsigned char, 0 to 255, so the -1 of `eof` cannot collide with one of them,
// not even with byte 0xFF.
constexpr int eol = '\n';

// Plain ASCII comparisons, independent of the process locale. `eof` and the bytes of multi-byte
// UTF-8 characters fail all four tests, so they end an identifier or a number.
bool is_id_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_id_char(int c) { return is_id_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A missing argument becomes an empty string instead of an out-of-range access, and a code without
// a text of its own comes back as the text. A new code passed to `fail` therefore needs a line
// here to be readable.
std::string error_text(std::string_view code, const std::vector<std::string>& args) {
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    if (code == "E0001") return "Generic error";
    if (code == "E0002") return "Expected an entry start";
    if (code == "E0003") return fmt::format("Expected token: \"{}\"", arg(0));
    if (code == "E0004") return fmt::format("Expected a character from range: \"{}\"", arg(0));
    if (code == "E0005") return fmt::format("Expected message \"{}\" to have a value or attributes", arg(0));
    if (code == "E0006") return fmt::format("Expected term \"-{}\" to have a value", arg(0));
    if (code == "E0008") return "The callee has to be an upper-case identifier or a term";
    if (code == "E0009") return "The argument name has to be a simple identifier";
    if (code == "E0010") return "Expected one of the variants to be marked as default (*)";
    if (code == "E0011") return "Expected at least one variant after \"->\"";
    if (code == "E0012") return "Expected value";
    if (code == "E0013") return "Expected variant key";
    if (code == "E0014") return "Expected literal";
    if (code == "E0015") return "Only one variant can be marked as default (*)";
    if (code == "E0016") return "Message references cannot be used as selectors";
    if (code == "E0017") return "Terms cannot be used as selectors";
    if (code == "E0018") return "Attributes of messages cannot be used as selectors";
    if (code == "E0019") return "Attributes of terms cannot be used as placeables";
    if (code == "E0020") return "Unterminated string expression";
    if (code == "E0021") return "Positional arguments must not follow named arguments";
    if (code == "E0022") return "Named arguments must be unique";
    if (code == "E0025") return fmt::format("Unknown escape sequence: \\{}.", arg(0));
    if (code == "E0026") return fmt::format("Invalid Unicode escape sequence: {}.", arg(0));
    if (code == "E0027") return "Unbalanced closing brace in TextElement.";
    if (code == "E0028") return "Expected an inline expression";
    if (code == "E0029") return "Expected simple expression as selector";
    return std::string(code);
}

// The code and its arguments are kept apart until `entry_or_junk` formats them through
// `error_text`.
struct Failure {
    std::string code;
    std::vector<std::string> args;
};

// A whitespace run kept aside until the pattern's common indentation is known.
struct Indent {
    std::string value;
};

// The kind decides which member counts: `expression` for a placeable, `text` for the other two.
// The text of an indent is the line ends before the line followed by its leading spaces; `dedent`
// relies on the spaces being last.
struct RawElement {
    enum class Kind { text, indent, placeable } kind;
    std::string text;
    Expression expression;
};

// Holds a view of the source, which must outlive the parser. The tree gets copies of the text, so
// the returned resource does not depend on the source. One parser reads one text once, because the
// cursor is not rewound.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    Resource parse() {
        Resource res;
        // Blank lines are dropped before each entry, which puts the cursor at column 1 of a line
        // with content or at the end. An indented line keeps its spaces and so fails as an entry
        // start.
        skip_blank_block();
        while (current() != eof) {
            res.entries.push_back(entry_or_junk());
            if (auto* junk = std::get_if<Junk>(&res.entries.back())) res.errors.push_back(junk->error);
            skip_blank_block();
        }
        return res;
    }

private:
    // ---- the cursor -------------------------------------------------------------------------
    int char_at(std::size_t i) const {
        if (i >= s_.size()) return eof;
        // The fold happens at the CR. Asked for the LF of the same pair, the function also answers
        // `eol`, so code that lands between the two still sees a line end.
        if (s_[i] == '\r' && i + 1 < s_.size() && s_[i + 1] == '\n') return eol;
        return static_cast<unsigned char>(s_[i]);
    }
    int current() const { return char_at(i_); }
    int current_peek() const { return char_at(i_ + peek_); }
    void next() {
        // Any lookahead is dropped, not committed: the step is counted from the cursor. At the end
        // of the text the call does nothing.
        peek_ = 0;
        if (i_ < s_.size() && s_[i_] == '\r' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ++i_;
        if (i_ < s_.size()) ++i_;
    }
    int peek() {
        // The step starts from the current lookahead, so repeated calls walk further ahead while
        // the cursor stays put.
        std::size_t at = i_ + peek_;
        if (at < s_.size() && s_[at] == '\r' && at + 1 < s_.size() && s_[at + 1] == '\n') ++peek_;
        if (i_ + peek_ < s_.size()) ++peek_;
        // The raw byte, not the folded line end: a CR LF right after the step reads as CR here,
        // which is what decides whether an empty "#" line continues a comment.
        return i_ + peek_ < s_.size() ? static_cast<unsigned char>(s_[i_ + peek_]) : eof;
    }
    // The offset is relative to the cursor, so a saved `peek_` can be restored only while `i_` has
    // not moved.
    void reset_peek(std::size_t offset = 0) { peek_ = offset; }
    void skip_to_peek() {
        i_ += peek_;
        peek_ = 0;
    }

    std::string peek_blank_inline() {
        // Only the space character counts as inline blank; a tab is content.
        std::size_t start = i_ + peek_;
        while (current_peek() == ' ') peek();
        return std::string(s_.substr(start, i_ + peek_ - start));
    }
    std::string skip_blank_inline() {
        auto blank = peek_blank_inline();
        skip_to_peek();
        return blank;
    }
    // Blank lines ahead, each as one LF (their spaces dropped); stops at column 1 of the first
    // line with content.
    std::string peek_blank_block() {
        std::string blank;
        for (;;) {
            // Remembers the start of each line so that the indentation of the first line with
            // content is given back. For "  \n\n    x" the result is "\n\n" and the lookahead
            // rests on the first of the four spaces.
            std::size_t line_start = peek_;
            peek_blank_inline();
            if (current_peek() == eol) {
                blank += '\n';
                peek();
                continue;
            }
            // The lookahead stays after trailing spaces here, so `skip_blank_block` reaches the
            // end of the text and the entry loop stops instead of trying an entry made of spaces.
            if (current_peek() == eof) return blank;
            reset_peek(line_start);
            return blank;
        }
    }
    std::string skip_blank_block() {
        auto blank = peek_blank_block();
        skip_to_peek();
        return blank;
    }
    // Crosses spaces and line ends alike, for places where a construct may continue on a later
    // line, as inside braces or before an attribute.
    void peek_blank() {
        while (current_peek() == ' ' || current_peek() == eol) peek();
    }
    void skip_blank() {
        peek_blank();
        skip_to_peek();
    }

    bool failed() const { return error_.has_value(); }
    void fail(std::string code, std::vector<std::string> args = {}) {
        // The first failure wins. Later calls made while the parse unwinds cannot replace the
        // original cause.
        if (!error_) error_ = Failure{std::move(code), std::move(args)};
    }
    bool expect_char(char c) {
        if (current() == static_cast<unsigned char>(c)) {
            next();
            return true;
        }
        // The cursor is not moved on a mismatch, so the reported position is that of the
        // unexpected character.
        fail("E0003", {std::string(1, c)});
        return false;
    }
    bool expect_line_end() {
        // The end of the text passes as a line end, so the last line needs no LF.
        if (current() == eof) return true;
        if (current() == eol) {
            next();
            return true;
        }
        // U+2424 is the visible symbol for a newline and stands for the expected line end in the
        // message.
        fail("E0003", {"\u2424"});
        return false;
    }
    // The character at the cursor as text, for error arguments.
    std::string current_text() const {
        if (current() == eof) return "undefined";
        if (current() == eol) return "\n";
        std::size_t len = 1;
        auto lead = static_cast<unsigned char>(s_[i_]);
        // The lead byte gives the length of the character: "€" starts with 0xE2, so three bytes
        // are taken. `substr` clips a sequence cut off by the end of the text.
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        return std::string(s_.substr(i_, len));
    }

    // Tests the lookahead, not the cursor, so callers must have dropped any pending lookahead
    // first.
    bool is_identifier_start() const { return is_id_start(current_peek()); }
    bool is_number_start() {
        // Looks one character past a "-" to tell the number "-5" from the term "-brand". The
        // lookahead must be zero on entry and is zero again on return.
        int c = current() == '-' ? peek() : current();
        reset_peek();
        return is_digit(c);
    }
    // Characters that cannot open a continuation line: "}" closes a placeable, "." starts an
    // attribute, and "[" and "*" start a variant.
    static bool is_pattern_continuation_char(int c) { return c != eof && c != '}' && c != '.' && c != '[' && c != '*'; }
    bool is_value_start() const { return current_peek() != eol && current_peek() != eof; }
    // Expects the lookahead at column 1 of a line. When the answer is true it is put back there,
    // so the caller can measure the whole indentation; when false it may rest after the spaces and
    // the caller must reset it.
    bool is_value_continuation() {
        std::size_t column1 = peek_;
        peek_blank_inline();
        // A line that opens with a placeable continues the value even without indentation.
        if (current_peek() == '{') {
            reset_peek(column1);
            return true;
        }
        // Without indentation the line belongs to the next entry or closes the construct around
        // the value.
        if (peek_ == column1) return false;
        if (is_pattern_continuation_char(current_peek())) {
            reset_peek(column1);
            return true;
        }
        return false;
    }
    bool is_next_line_comment(int level) {
        if (current() != eol) return false;
        int i = 0;
        // The next line must carry exactly as many "#" as this comment. For level 1, "## x"
        // continues it; "# x" fails at the second character, and "### x" fails because the
        // character after two "#" is neither a space nor a line end.
        while (i <= level || (level == -1 && i < 3)) {
            if (peek() != '#') {
                if (i <= level && level != -1) {
                    reset_peek();
                    return false;
                }
                break;
            }
            ++i;
        }
        int c = peek();
        reset_peek();
        return c == ' ' || c == eol;
    }
    bool is_variant_start() {
        std::size_t at = peek_;
        // A "*" counts only when "[" follows directly. The lookahead is restored either way, so
        // the test consumes nothing.
        if (current_peek() == '*') peek();
        bool yes = current_peek() == '[';
        reset_peek(at);
        return yes;
    }

    // Junk runs to the start of the next line that can begin an entry.
    void skip_to_next_entry_start(std::size_t junk_start) {
        // Goes back to the last line end before the error, because the failed parse may have run
        // into a good entry. In "a = {\nb = x" the error arises at offset 8, the "=" of the second
        // line; resuming from the LF at offset 5 finds "b" at offset 6, so only the first line
        // becomes junk.
        std::size_t search_end = std::min(i_, s_.size() - (s_.empty() ? 0 : 1));
        auto last_newline = s_.empty() ? std::string_view::npos : s_.rfind('\n', search_end);
        if (last_newline != std::string_view::npos && junk_start < last_newline) i_ = last_newline;
        peek_ = 0;
        while (current() != eof) {
            if (current() != eol) {
                next();
                continue;
            }
            // Steps past the line end first, so that the byte tested is in column 1. Indented
            // lines and lines that start with other characters, such as "}", are swallowed by the
            // junk.
            next();
            int first = i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : eof;
            if (is_id_start(first) || first == '-' || first == '#') break;
        }
    }

    // ---- entries -----------------------------------------------------------------------------
    Entry entry_or_junk() {
        std::size_t start = i_;
        error_.reset();
        peek_ = 0;
        auto entry = get_entry();
        // A complete entry must also end its line; anything left over turns the whole entry into
        // junk.
        if (!failed()) expect_line_end();
        // `error_` decides, not the optional: a broken comment still comes back as a filled entry.
        if (!failed()) return std::move(*entry);

        std::size_t error_at = i_;
        skip_to_next_entry_start(start);
        std::size_t next_start = i_;
        error_at = std::min(error_at, next_start);
        Junk junk;
        junk.content = std::string(s_.substr(start, next_start - start));
        junk.start = start;
        junk.end = next_start;
        junk.error.code = error_->code;
        junk.error.message = error_text(error_->code, error_->args);
        junk.error.position = error_at;
        auto before = s_.substr(0, error_at);
        junk.error.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        auto line_start = before.rfind('\n');
        junk.error.column = 1 + (line_start == std::string_view::npos ? error_at : error_at - line_start - 1);
        error_.reset();
        return junk;
    }

    std::optional<Entry> get_entry() {
        // The first character alone selects the kind of entry, so no entry has to be tried twice.
        if (current() == '#') return Entry{get_comment()};
        if (current() == '-') {
            auto term = get_term();
            if (!term) return std::nullopt;
            return Entry{std::move(*term)};
        }
        if (is_identifier_start()) {
            auto message = get_message();
            if (!message) return std::nullopt;
            return Entry{std::move(*message)};
        }
        fail("E0002");
        return std::nullopt;
    }

    Comment get_comment() {
        int level = -1;
        std::string content;
        for (;;) {
            int i = -1;
            // The first line may take up to three "#" and fixes the level, one less than their
            // count. Later lines take no more than that level allows.
            while (current() == '#' && i < (level == -1 ? 2 : level)) {
                next();
                ++i;
            }
            if (level == -1) level = i;
            if (current() != eol) {
                // Text must be set off by a space, so "#x" and a run of four "#" are errors. A
                // bare "#" followed by a line end skips this and adds an empty line.
                if (!expect_char(' ')) return {};
                while (current() != eol && current() != eof) {
                    content += s_[i_];
                    next();
                }
            }
            if (is_next_line_comment(level)) {
                content += '\n';
                // Moves over the line end onto the first "#" of the next line, where the loop
                // expects to start.
                next();
            } else {
                break;
            }
        }
        return Comment{level, std::move(content)};
    }

    std::optional<Message> get_message() {
        Message m;
        m.id = get_identifier();
        if (failed()) return std::nullopt;
        skip_blank_inline();
        if (!expect_char('=')) return std::nullopt;
        m.value = maybe_get_pattern();
        // An empty value has two meanings, no value and a failed one, so the error is tested
        // before the optional is.
        if (failed()) return std::nullopt;
        m.attributes = get_attributes();
        if (failed()) return std::nullopt;
        // A message may consist of attributes alone, so the missing value can be judged only after
        // they have been read.
        if (!m.value && m.attributes.empty()) {
            fail("E0005", {m.id});
            return std::nullopt;
        }
        return m;
    }

    std::optional<Message> get_term() {
        Message t;
        t.is_term = true;
        if (!expect_char('-')) return std::nullopt;
        t.id = get_identifier();
        if (failed()) return std::nullopt;
        skip_blank_inline();
        if (!expect_char('=')) return std::nullopt;
        t.value = maybe_get_pattern();
        if (failed()) return std::nullopt;
        // A term needs a value even if it has attributes, so this is checked before they are read.
        if (!t.value) {
            fail("E0006", {t.id});
            return std::nullopt;
        }
        t.attributes = get_attributes();
        if (failed()) return std::nullopt;
        return t;
    }

    std::vector<Attribute> get_attributes() {
        std::vector<Attribute> attrs;
        // Only the lookahead crosses the line end. If no "." follows, the cursor is still at the
        // end of the value's line, where `entry_or_junk` expects the line end.
        peek_blank();
        while (current_peek() == '.') {
            skip_to_peek();
            next();  // the "."
            Attribute a;
            a.id = get_identifier();
            if (failed()) return {};
            skip_blank_inline();
            if (!expect_char('=')) return {};
            auto value = maybe_get_pattern();
            if (failed()) return {};
            if (!value) {
                fail("E0012");
                return {};
            }
            a.value = std::move(*value);
            attrs.push_back(std::move(a));
            peek_blank();
        }
        return attrs;
    }

    std::string get_identifier() {
        if (!is_id_start(current())) {
            fail("E0004", {"a-zA-Z"});
            return {};
        }
        std::size_t start = i_;
        next();
        while (is_id_char(current())) next();
        return std::string(s_.substr(start, i_ - start));
    }

    std::string get_digits() {
        std::size_t start = i_;
        while (is_digit(current())) next();
        // At least one digit is required, so "1." fails after its point.
        if (i_ == start) fail("E0004", {"0-9"});
        return std::string(s_.substr(start, i_ - start));
    }

    // A number literal: its source text, value and fraction digits.
    std::optional<Expression> get_number() {
        Expression e;
        e.kind = Expression::Kind::number_literal;
        if (current() == '-') {
            next();
            e.name = "-" + get_digits();
        } else {
            e.name = get_digits();
        }
        if (failed()) return std::nullopt;
        if (current() == '.') {
            next();
            auto fraction = get_digits();
            if (failed()) return std::nullopt;
            e.name += "." + fraction;
            // The count of digits is stored because the double cannot hold it: "-3.50" gives the
            // number -3.5 and precision 2.
            e.precision = static_cast<int>(fraction.size());
        }
        e.number = parse_number_literal(e.name);
        return e;
    }

    // ---- patterns ----------------------------------------------------------------------------
    // A value that starts on the key's line is "inline"; one that starts on a following line is a
    // "block": the indentation of its first line then takes part in the common indentation.
    std::optional<Pattern> maybe_get_pattern() {
        peek_blank_inline();
        // Anything but a line end starts an inline value here, even a "}", which `get_pattern`
        // then rejects.
        if (is_value_start()) {
            skip_to_peek();
            return get_pattern(false);
        }
        peek_blank_block();
        if (is_value_continuation()) {
            skip_to_peek();
            return get_pattern(true);
        }
        // Nothing is consumed when there is no value, so the caller can look for attributes from
        // the same place.
        reset_peek();
        return std::nullopt;
    }

    std::optional<Pattern> get_pattern(bool is_block) {
        std::vector<RawElement> elements;
        // The maximum means that no indentation has been seen yet; a value on a single line ends
        // with it, and then there is no indent element to cut.
        std::size_t common_indent = std::numeric_limits<std::size_t>::max();
        if (is_block) {
            // The cursor is at column 1 here, so this is the full indentation of the block's first
            // line.
            auto first_indent = skip_blank_inline();
            elements.push_back({RawElement::Kind::indent, first_indent, {}});
            common_indent = first_indent.size();
        }
        for (int c = current(); c != eof; c = current()) {
            if (c == eol) {
                auto blank_lines = peek_blank_block();
                if (is_value_continuation()) {
                    skip_to_peek();
                    auto indent = skip_blank_inline();
                    // The first line of an inline value has no part in this minimum: "a = one"
                    // followed by "    two" has a common indentation of 4 and gives "one\ntwo". A
                    // continuation line that opens with "{" in column 1 sets it to 0.
                    common_indent = std::min(common_indent, indent.size());
                    // The line ends, including the one that closes the previous line, are kept
                    // before the spaces. With lines "    one", "" and "      two" the piece is
                    // "\n\n" plus six spaces; cutting the common four gives "one\n\n  two".
                    elements.push_back({RawElement::Kind::indent, blank_lines + indent, {}});
                    continue;
                }
                // Leaves the cursor at the line end, which the caller has to consume.
                reset_peek();
                break;
            }
            if (c == '{') {
                auto placeable = get_placeable();
                if (!placeable) return std::nullopt;
                elements.push_back({RawElement::Kind::placeable, {}, std::move(*placeable)});
                continue;
            }
            // A closing brace cannot be plain text. This also means that the "}" of a select
            // expression must stand on a line after its last variant.
            if (c == '}') {
                fail("E0027");
                return std::nullopt;
            }
            std::size_t start = i_;
            while (current() != eof && current() != eol && current() != '{' && current() != '}') next();
            elements.push_back({RawElement::Kind::text, std::string(s_.substr(start, i_ - start)), {}});
        }
        return dedent(std::move(elements), common_indent);
    }

    static Pattern dedent(std::vector<RawElement> elements, std::size_t common_indent) {
        Pattern out;
        for (auto& e : elements) {
            if (e.kind == RawElement::Kind::placeable) {
                PatternElement p;
                p.is_text = false;
                p.expression = std::move(e.expression);
                out.push_back(std::move(p));
                continue;
            }
            if (e.kind == RawElement::Kind::indent) {
                // Cuts from the end, where the spaces are, so the line ends in front survive. An
                // indent that becomes empty, as the first one of an evenly indented block does,
                // adds no element.
                e.text.resize(e.text.size() - std::min(common_indent, e.text.size()));
                if (e.text.empty()) continue;
            }
            // Joins neighbouring text and indents, so a text of several lines becomes one element
            // and `is_plain_text` holds for it.
            if (!out.empty() && out.back().is_text) {
                out.back().text += e.text;
                continue;
            }
            PatternElement p;
            p.text = std::move(e.text);
            out.push_back(std::move(p));
        }
        // Trailing white space goes only from the end of the whole pattern; spaces before a
        // placeable stay. If nothing else was in the last text, the element is removed.
        if (!out.empty() && out.back().is_text) {
            auto& t = out.back().text;
            auto keep = t.find_last_not_of(" \n\r");
            t.resize(keep == std::string::npos ? 0 : keep + 1);
            if (t.empty()) out.pop_back();
        }
        return out;
    }

    // ---- expressions -------------------------------------------------------------------------
    std::optional<Expression> get_placeable() {
        if (!expect_char('{')) return std::nullopt;
        skip_blank();
        auto inner = get_expression();
        if (!inner) return std::nullopt;
        // Blanks before the brace have already been consumed by `get_expression`, with or without
        // variants.
        if (!expect_char('}')) return std::nullopt;
        return inner;
    }

    std::optional<Expression> get_expression() {
        auto selector = get_inline_expression();
        if (!selector) return std::nullopt;
        skip_blank();
        using K = Expression::Kind;
        if (current() == '-') {
            // A "-" without ">" is left unread; the caller then fails on it when it expects "}".
            if (peek() != '>') {
                reset_peek();
                return selector;
            }
            // The checks on the selector run only once "->" has been seen, since a message, a
            // plain term or a nested placeable is valid on its own.
            if (selector->kind == K::message) {
                fail(selector->attribute ? "E0018" : "E0016");
                return std::nullopt;
            }
            if (selector->kind == K::term && !selector->attribute) {
                fail("E0017");
                return std::nullopt;
            }
            if (selector->kind == K::placeable) {
                fail("E0029");
                return std::nullopt;
            }
            // The first step drops the lookahead and passes the "-", the second passes the ">".
            next();
            next();
            skip_blank_inline();
            if (!expect_line_end()) return std::nullopt;
            Expression select;
            select.kind = K::select;
            select.arguments.push_back(std::move(*selector));
            if (!get_variants(select.variants)) return std::nullopt;
            return select;
        }
        // The attribute of a term is accepted as a selector but not as the content of a placeable.
        if (selector->kind == K::term && selector->attribute) {
            fail("E0019");
            return std::nullopt;
        }
        return selector;
    }

    bool get_variants(std::vector<Variant>& variants) {
        bool has_default = false;
        skip_blank();
        while (is_variant_start()) {
            Variant v;
            if (current() == '*') {
                // The default may stand at any place in the list. A second one is refused here; a
                // missing one can be noticed only after the loop.
                if (has_default) {
                    fail("E0015");
                    return false;
                }
                next();
                v.is_default = true;
                has_default = true;
            }
            if (!expect_char('[')) return false;
            skip_blank();
            if (current() == eof) {
                fail("E0013");
                return false;
            }
            if (is_digit(current()) || current() == '-') {
                auto n = get_number();
                if (!n) return false;
                v.key.is_number = true;
                // The key keeps its source text beside its value, so [1] and [1.0] have different
                // names but equal numbers.
                v.key.name = n->name;
                v.key.number = n->number;
            } else {
                v.key.name = get_identifier();
                if (failed()) return false;
            }
            skip_blank();
            if (!expect_char(']')) return false;
            auto value = maybe_get_pattern();
            if (failed()) return false;
            if (!value) {
                fail("E0012");
                return false;
            }
            v.value = std::move(*value);
            variants.push_back(std::move(v));
            // The value stops before its line end, so this moves past it; the blank skip that
            // follows reaches the next variant or the closing brace.
            if (!expect_line_end()) return false;
            skip_blank();
        }
        if (variants.empty()) {
            fail("E0011");
            return false;
        }
        if (!has_default) {
            fail("E0010");
            return false;
        }
        return true;
    }

    std::optional<Expression> get_inline_expression() {
        using K = Expression::Kind;
        // A nested placeable is wrapped in a node of its own, which lets `get_expression` refuse
        // it as a selector.
        if (current() == '{') {
            auto inner = get_placeable();
            if (!inner) return std::nullopt;
            Expression e;
            e.kind = K::placeable;
            e.arguments.push_back(std::move(*inner));
            return e;
        }
        // Must come before the test for a term, since both can start with "-".
        if (is_number_start()) return get_number();
        if (current() == '"') return get_string();
        if (current() == '$') {
            next();
            Expression e;
            e.kind = K::variable;
            e.name = get_identifier();
            if (failed()) return std::nullopt;
            return e;
        }
        if (current() == '-') {
            next();
            Expression e;
            e.kind = K::term;
            e.name = get_identifier();
            if (failed()) return std::nullopt;
            if (current() == '.') {
                next();
                e.attribute = get_identifier();
                if (failed()) return std::nullopt;
            }
            // Blanks may stand before the "(", but they are consumed only if it is there.
            peek_blank();
            if (current_peek() == '(') {
                skip_to_peek();
                e.has_call = true;
                if (!get_call_arguments(e)) return std::nullopt;
            } else {
                reset_peek();
            }
            return e;
        }
        if (is_identifier_start()) {
            Expression e;
            e.name = get_identifier();
            if (failed()) return std::nullopt;
            peek_blank();
            if (current_peek() == '(') {
                // The spelling matters only when a call follows: "NUMBER(" is a function,
                // "number(" is an error, and "number" alone is a message reference.
                bool upper = !e.name.empty() && e.name[0] >= 'A' && e.name[0] <= 'Z' &&
                             std::all_of(e.name.begin(), e.name.end(), [](char c) {
                                 return (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
                             });
                if (!upper) {
                    fail("E0008");
                    return std::nullopt;
                }
                skip_to_peek();
                e.kind = K::function;
                e.has_call = true;
                if (!get_call_arguments(e)) return std::nullopt;
                return e;
            }
            reset_peek();
            e.kind = K::message;
            if (current() == '.') {
                next();
                e.attribute = get_identifier();
                if (failed()) return std::nullopt;
            }
            return e;
        }
        fail("E0028");
        return std::nullopt;
    }

    bool get_call_arguments(Expression& call) {
        if (!expect_char('(')) return false;
        skip_blank();
        for (;;) {
            // Tested at the start of each round, so an empty list and a comma before the closing
            // parenthesis are both accepted.
            if (current() == ')') break;
            auto arg = get_inline_expression();
            if (!arg) return false;
            skip_blank();
            if (current() == ':') {
                // The name of an argument is first read as an ordinary expression. In "NUMBER($n,
                // digits: 2)", "digits" arrives as a message reference, and the ":" turns it into
                // a name; anything else before a ":" is an error.
                if (arg->kind != Expression::Kind::message || arg->attribute) {
                    fail("E0009");
                    return false;
                }
                next();
                skip_blank();
                std::optional<Expression> value;
                // Named arguments take literals only, so a variable after the ":" fails.
                if (is_number_start())
                    value = get_number();
                else if (current() == '"')
                    value = get_string();
                else
                    fail("E0014");
                if (!value) return false;
                bool repeated = std::any_of(call.named.begin(), call.named.end(),
                                            [&](const NamedArgument& n) { return n.name == arg->name; });
                if (repeated) {
                    fail("E0022");
                    return false;
                }
                call.named.push_back(NamedArgument{arg->name, std::move(*value)});
            } else if (!call.named.empty()) {
                fail("E0021");
                return false;
            } else {
                call.arguments.push_back(std::move(*arg));
            }
            skip_blank();
            if (current() == ',') {
                next();
                skip_blank();
                continue;
            }
            break;
        }
        return expect_char(')');
    }

    // A string literal, unescaped: \" and \\ stand for themselves, \uXXXX and \UXXXXXX for a code
    // point (a surrogate becomes U+FFFD, which is what a UTF-8 text can hold).
    std::optional<Expression> get_string() {
        if (!expect_char('"')) return std::nullopt;
        Expression e;
        e.kind = Expression::Kind::string_literal;
        // A string cannot span lines. A line end gives its own error below, while the end of the
        // text is reported as a missing quote.
        while (current() != eof && current() != '"' && current() != eol) {
            if (current() != '\\') {
                // Copies byte by byte, which keeps multi-byte characters whole because each of
                // their bytes passes through here in turn.
                e.name += s_[i_];
                next();
                continue;
            }
            next();
            int c = current();
            if (c == '\\' || c == '"') {
                e.name += static_cast<char>(c);
                next();
                continue;
            }
            if (c != 'u' && c != 'U') {
                fail("E0025", {current_text()});
                return std::nullopt;
            }
            int digits = c == 'u' ? 4 : 6;
            std::string seq;
            next();
            for (int k = 0; k < digits; ++k) {
                if (!is_hex(current())) {
                    fail("E0026", {std::string("\\") + static_cast<char>(c) + seq + current_text()});
                    return std::nullopt;
                }
                seq += s_[i_];
                next();
            }
            append_utf8(e.name, static_cast<char32_t>(std::stoul(seq, nullptr, 16)));
        }
        if (current() == eol) {
            fail("E0020");
            return std::nullopt;
        }
        if (!expect_char('"')) return std::nullopt;
        return e;
    }

    static void append_utf8(std::string& out, char32_t cp) {
        // Six digits reach up to FFFFFF, beyond the last code point 10FFFF, so \U110000 is
        // replaced in the same way as a surrogate.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
        base::utf8::append(out, cp);
    }

    std::string_view s_;
    std::size_t i_ = 0;
    // Counted in bytes from `i_`, not from the start of the text.
    std::size_t peek_ = 0;
    // The first failure of the entry being read; it is cleared before each entry so that one
    // broken entry does not affect the next.
    std::optional<Failure> error_;
};

// Declared ahead because the two overloads call each other: patterns contain expressions, and the
// variants of a select contain patterns.
void collect_variables(const Pattern& pattern, std::vector<std::string>& out);

void collect_variables(const Expression& e, std::vector<std::string>& out) {
    if (e.kind == Expression::Kind::variable) {
        if (std::find(out.begin(), out.end(), e.name) == out.end()) out.push_back(e.name);
        return;
    }
    // The selector of a select is its first argument, so its variable is listed before those of
    // the variants. References to messages and terms are not followed; only their call arguments
    // are searched.
    for (const auto& a : e.arguments) collect_variables(a, out);
    for (const auto& n : e.named) collect_variables(n.value, out);
    for (const auto& v : e.variants) collect_variables(v.value, out);
}

void collect_variables(const Pattern& pattern, std::vector<std::string>& out) {
    for (const auto& el : pattern)
        if (!el.is_text) collect_variables(el.expression, out);
}

// A linear search in source order, so the first of several equal ids wins. The pointer leads into
// the resource's entries and is valid only as long as they are neither changed nor destroyed.
const Message* find_entry(const Resource& r, std::string_view id, bool term) {
    for (const auto& entry : r.entries) {
        const auto* m = std::get_if<Message>(&entry);
        if (m && m->is_term == term && m->id == id) return m;
    }
    return nullptr;
}

}  // namespace

Resource parse_resource(std::string_view source) { return Parser(source).parse(); }

double parse_number_literal(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // The first 19 significant digits as an integer, and the power of ten that scales it.
    constexpr int kept_digits = 19;
    std::uint64_t mantissa = 0;
    int significant = 0;
    int exponent = 0;
    bool after_point = false;
    for (char c : text) {
        if (c == '.') {
            after_point = true;
            continue;
        }
        if (!is_digit(c)) break;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Nineteen digits fit into 64 bits, a twentieth might not. For "0.050" the leading zeros
        // leave the count at 0, the mantissa ends as 50 and the exponent as -3, which gives 0.05.
        if (significant < kept_digits) {
            mantissa = mantissa * 10 + digit;
            if (mantissa != 0) ++significant;
            if (after_point) --exponent;
        } else if (!after_point) {
            // For "12345678901234567890" the last digit is dropped and the exponent becomes 1.
            // Digits dropped after the point need no correction, as they do not move the scale.
            ++exponent;  // a dropped digit before the point still counts for the scale
        }
    }
    // Powers of ten up to 10^22 are exact doubles, so one multiplication or division of an exact
    // mantissa rounds correctly; otherwise the steps each round.
    constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int max_power = 22;
    auto value = static_cast<double>(mantissa);
    while (exponent > 0) {
        // The table ends at 22, so larger scales take several steps: an exponent of 30 is applied
        // as 22 and then 8.
        const int step = std::min(exponent, max_power);
        value *= powers[step];
        exponent -= step;
    }
    while (exponent < 0) {
        const int step = std::min(-exponent, max_power);
        // Divides by an exact power instead of multiplying by its inverse, because 0.1 and its
        // powers are not exact doubles.
        value /= powers[step];
        exponent += step;
    }
    return negative ? -value : value;
}

const Message* Resource::message(std::string_view id) const { return find_entry(*this, id, false); }
const Message* Resource::term(std::string_view id) const { return find_entry(*this, id, true); }

std::vector<std::string> Resource::message_ids() const {
    std::vector<std::string> ids;
    for (const auto& entry : entries) {
        const auto* m = std::get_if<Message>(&entry);
        if (m && !m->is_term) ids.push_back(m->id);
    }
    return ids;
}

std::vector<std::string> variable_names(const Pattern& pattern) {
    std::vector<std::string> out;
    collect_variables(pattern, out);
    return out;
}

// An empty pattern gives false, as does a lone placeable, even one that holds a string literal.
bool is_plain_text(const Pattern& pattern) { return pattern.size() == 1 && pattern[0].is_text; }

std::string describe(const std::vector<ParseError>& errors) {
    // An empty list is printed as "[]".
    std::string out = "[";
    for (std::size_t k = 0; k < errors.size(); ++k) {
        const auto& e = errors[k];
        if (k) out += ", ";
        out += fmt::format("{} at {}:{}: {}", e.code, e.line, e.column, e.message);
    }
    return out + "]";
}

}  // namespace tovik::locale
