/*
 * Reads and writes JSON directly from and to flat text, without building a tree of values. The
 * reader holds one position in the text: typed reads move it forward and return a status, and its
 * errors carry the offset where it stood. read_document drives a whole parse through read_record,
 * which hands the reader to the matching field's read function, skips values under unknown keys
 * and then checks for missing fields. The writer appends to one buffer and decides on commas from
 * a single flag, so its calls must come in the order of the document.
 */
#include "core/json_reader.hpp"
#include "base/utf8.hpp"

#include <fmt/format.h>

#include <charconv>
#include <vector>

namespace tovik::json {

namespace {

// A hostile text must not exhaust the stack while it is skipped.
constexpr int kMaxDepth = 128;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Length of the UTF-8 sequence at text[i], or 0 when it is not valid UTF-8.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
    // decode moves i past the sequence it reads, so the distance from the start is the length.
    const std::size_t start = i;
    return base::utf8::decode(text, i) ? i - start : 0;
}

template <class S>
void append_utf8(S& s, unsigned long cp) {
    base::utf8::append(s, static_cast<char32_t>(cp));
}

// Gives -1 for a character that is not a hex digit; the caller must test for it before shifting
// the value in.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Fills a string the caller does not want: keys and skipped values.
struct NullSink {
    // The bytes are dropped, but read_string_into still checks quotes, escapes and UTF-8, so a
    // skipped string must be as well formed as a kept one.
    void push_back(char) {}
};

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void Reader::skip_whitespace() {
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

bool Reader::at_end() {
    skip_whitespace();
    return pos_ == text_.size();
}

// Skips white space and leaves the position on the character it returns. The '\0' it gives at the
// end can also be a real NUL byte in the text, so callers that must tell them apart compare the
// position with the size.
char Reader::peek() {
    skip_whitespace();
    return pos_ < text_.size() ? text_[pos_] : '\0';
}

bool Reader::consume(char c) {
    // The position is tested as well because peek answers '\0' at the end: without it, consuming
    // '\0' there would step past the text.
    if (peek() != c || pos_ >= text_.size()) return false;
    ++pos_;
    return true;
}

base::Unexpected<ReadError> Reader::error(std::string_view message) const {
    return base::unexpected(ReadError{fmt::format("{} at offset {}", message, pos_)});
}

// Decodes into whichever sink it is given and leaves the position just after the closing quote. It
// only appends, so the callers empty the sink first; on failure the sink keeps what was decoded up
// to that point.
template <class S>
ReadStatus Reader::read_string_into(S& out) {
    if (peek() != '"') return error("expected a string");
    ++pos_;
    for (;;) {
        if (pos_ >= text_.size()) return error("end of text inside a string");
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return {};
        }
        // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
        // negative there and be taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20) return error("control character inside a string");
        if (c != '\\') {
            // The whole sequence is checked before its first byte is copied, so a broken character
            // never reaches the sink in part.
            const std::size_t n = utf8_sequence(text_, pos_);
            if (n == 0) return error("invalid UTF-8 inside a string");
            for (std::size_t k = 0; k < n; ++k) out.push_back(text_[pos_ + k]);
            pos_ += n;
            continue;
        }
        if (++pos_ >= text_.size()) return error("end of text inside a string");
        const char e = text_[pos_++];
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                // Reads four hex digits and moves the position only when all four are good; "00e9"
                // gives 0xE9, which is 233.
                auto hex4 = [&](unsigned long& v) {
                    if (pos_ + 4 > text_.size()) return false;
                    v = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hex_value(text_[pos_ + static_cast<std::size_t>(k)]);
                        if (h < 0) return false;
                        v = (v << 4) | static_cast<unsigned long>(h);
                    }
                    pos_ += 4;
                    return true;
                };
                unsigned long cp = 0;
                if (!hex4(cp)) return error("invalid \\u escape");
                // A trailing surrogate is valid only as the second half of a pair, and that half
                // is read below, so one met here has no partner.
                if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone trailing surrogate in a \\u escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned long lo = 0;
                    if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
                        return error("lone leading surrogate in a \\u escape");
                    pos_ += 2;
                    if (!hex4(lo)) return error("invalid \\u escape");
                    if (lo < 0xDC00 || lo > 0xDFFF) return error("lone leading surrogate in a \\u escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                append_utf8(out, cp);
                break;
            }
            default: return error("invalid escape inside a string");
        }
    }
}

ReadStatus Reader::read_string(std::string& out) {
    out.clear();
    return read_string_into(out);
}

ReadStatus Reader::read_string(base::SecretString& out) {
    // The old secret is wiped first, and the new one is decoded straight into the secret's own
    // storage, with no plain std::string in between.
    out.wipe();
    return read_string_into(out.storage());
}

// Finds where the number ends by JSON's grammar, then converts exactly that range. The position
// and `out` change only on success, apart from white space skipped before the number.
template <class T>
ReadStatus Reader::read_integer(T& out, std::string_view type) {
    const char first = peek();
    if (first != '-' && (first < '0' || first > '9')) return error(fmt::format("expected {}", type));
    const std::size_t start = pos_;
    std::size_t p = pos_;
    if (text_[p] == '-') ++p;
    if (p >= text_.size() || text_[p] < '0' || text_[p] > '9') return error("invalid number");
    // A leading zero stands alone in JSON: "012" is read as 0, and the "12" left behind fails when
    // the caller looks for a comma or a closing bracket.
    if (text_[p] == '0') {
        ++p;
    } else {
        while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') ++p;
    }
    // Refused by spelling, not by value: "1.0" and "1e3" are errors although both are whole
    // numbers.
    if (p < text_.size() && (text_[p] == '.' || text_[p] == 'e' || text_[p] == 'E'))
        return error(fmt::format("expected {}, found a number with a fraction or an exponent", type));
    T value{};
    // from_chars refuses what does not fit the type, a sign on an unsigned type included.
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + p, value);
    if (ec != std::errc() || end != text_.data() + p) return error(fmt::format("number out of range of {}", type));
    pos_ = p;
    out = value;
    return {};
}

ReadStatus Reader::read_i32(std::int32_t& out) { return read_integer(out, "a signed 32-bit integer"); }
ReadStatus Reader::read_i64(std::int64_t& out) { return read_integer(out, "a signed 64-bit integer"); }
ReadStatus Reader::read_u32(std::uint32_t& out) { return read_integer(out, "an unsigned 32-bit integer"); }
ReadStatus Reader::read_u64(std::uint64_t& out) { return read_integer(out, "an unsigned 64-bit integer"); }

// Compares at the current position without skipping white space, so callers peek first. What
// follows the word is not looked at: in "truex" the "x" is left for the next read to refuse.
ReadStatus Reader::expect_literal(std::string_view literal) {
    if (text_.substr(pos_, literal.size()) != literal) return error("invalid literal");
    pos_ += literal.size();
    return {};
}

ReadStatus Reader::read_bool(bool& out) {
    const char c = peek();
    if (c == 't') {
        // Written before the rest of the word is checked, so `out` counts only when the status is
        // good.
        out = true;
        return expect_literal("true");
    }
    if (c == 'f') {
        out = false;
        return expect_literal("false");
    }
    return error("expected a boolean");
}

// Anything other than null is left in place, so a caller can try this first and then read a real
// value.
bool Reader::consume_null() {
    if (peek() != 'n' || text_.substr(pos_, 4) != "null") return false;
    pos_ += 4;
    return true;
}

ReadStatus Reader::skip_value() { return skip_value_at(0); }

ReadStatus Reader::skip_value_at(int depth) {
    // The outermost value has depth 0 and each array or object adds one. A value at depth 128
    // still passes, so 129 nested arrays are accepted only when the innermost is empty.
    if (depth > kMaxDepth) return error("recursion limit exceeded");
    const char c = peek();
    switch (c) {
        case '"': {
            NullSink sink;
            return read_string_into(sink);
        }
        case 't': return expect_literal("true");
        case 'f': return expect_literal("false");
        case 'n': return expect_literal("null");
        case '[': {
            ++pos_;
            // The empty array is settled before the loop, because inside it a value must follow:
            // "[1,]" fails on the bracket after the comma.
            if (consume(']')) return {};
            for (;;) {
                if (auto s = skip_value_at(depth + 1); !s) return s;
                if (consume(']')) return {};
                if (!consume(',')) return error("expected ',' or ']'");
            }
        }
        case '{': {
            ++pos_;
            if (consume('}')) return {};
            for (;;) {
                NullSink sink;
                if (peek() != '"') return error("expected a key");
                if (auto s = read_string_into(sink); !s) return s;
                if (!consume(':')) return error("expected ':'");
                if (auto s = skip_value_at(depth + 1); !s) return s;
                if (consume('}')) return {};
                if (!consume(',')) return error("expected ',' or '}'");
            }
        }
        default: break;
    }
    // Checks the grammar only and converts nothing, so a number too large for any type, such as
    // 1e999, can be skipped.
    if (c == '-' || (c >= '0' && c <= '9')) {
        std::size_t p = pos_;
        if (text_[p] == '-') ++p;
        if (p >= text_.size() || text_[p] < '0' || text_[p] > '9') return error("invalid number");
        if (text_[p] == '0') {
            ++p;
        } else {
            while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') ++p;
        }
        // Tells whether at least one digit was found, which makes "1." and "1e+" errors.
        auto digits = [&] {
            const std::size_t from = p;
            while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') ++p;
            return p > from;
        };
        if (p < text_.size() && text_[p] == '.') {
            ++p;
            if (!digits()) return error("invalid number");
        }
        if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
            ++p;
            if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
            if (!digits()) return error("invalid number");
        }
        pos_ = p;
        return {};
    }
    // peek gives '\0' here both at the end and for a NUL byte; the position decides which message
    // fits.
    if (pos_ >= text_.size()) return error("end of text while reading a value");
    return error("expected a value");
}

// Brackets and commas are handled here, so `element` must read exactly one value and stop right
// after it.
ReadStatus Reader::read_array(std::string_view what, const std::function<ReadStatus(Reader&)>& element) {
    if (!consume('[')) return error(fmt::format("expected {}", what));
    if (consume(']')) return {};
    for (;;) {
        if (auto s = element(*this); !s) return s;
        if (consume(']')) return {};
        if (!consume(',')) return error("expected ',' or ']'");
    }
}

// Accepts two shapes. An array gives the values by position, in the order of `fields`, and must
// hold every one of them, the optional ones included. An object gives them by key in any order,
// and only the required ones must be present.
ReadStatus read_record(Reader& reader, std::string_view record, std::span<const Field> fields) {
    auto field_error = [&](const Field& f, const ReadError& e) {
        return base::unexpected(ReadError{fmt::format("field `{}` of {}: {}", f.name, record, e.message)});
    };
    if (reader.consume('[')) {
        std::size_t n = 0;
        for (const auto& f : fields) {
            // A missing comma means the array ended early or is malformed: "[1]" for two fields
            // stops here with n = 1 and reports length 1.
            if (n > 0 && !reader.consume(','))
                return reader.error(
                    fmt::format("invalid length {}, expected {} values of {}", n, fields.size(), record));
            // Only the first field needs this test, since no comma comes before it to reveal an
            // empty array.
            if (n == 0 && reader.peek() == ']')
                return reader.error(fmt::format("invalid length 0, expected {} values of {}", fields.size(), record));
            if (auto s = f.read(reader); !s) return field_error(f, s.error());
            ++n;
        }
        if (!reader.consume(']'))
            return reader.error(fmt::format("trailing values, expected {} values of {}", fields.size(), record));
        return {};
    }
    if (!reader.consume('{')) return reader.error(fmt::format("expected {} as an object or an array", record));
    // Runs parallel to `fields` and serves twice: to refuse a repeated key and, after the object,
    // to find the required fields that never came.
    std::vector<bool> seen(fields.size(), false);
    if (!reader.consume('}')) {
        for (;;) {
            std::string key;
            if (reader.peek() != '"') return reader.error("expected a key");
            if (auto s = reader.read_string(key); !s) return s;
            if (!reader.consume(':')) return reader.error("expected ':'");
            bool known = false;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].name != key) continue;
                known = true;
                // Checked before the value is read, so a duplicate cannot overwrite the first one.
                // Unknown keys may repeat, as their values are only skipped.
                if (seen[i]) return reader.error(fmt::format("duplicate field `{}` of {}", key, record));
                seen[i] = true;
                if (auto s = fields[i].read(reader); !s) return field_error(fields[i], s.error());
                break;
            }
            if (!known) {
                if (auto s = reader.skip_value(); !s) return s;
            }
            if (reader.consume('}')) break;
            if (!reader.consume(',')) return reader.error("expected ',' or '}'");
        }
    }
    // Also reached for an empty object. An optional field that was absent is no error; its read
    // function has simply not run.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !seen[i])
            return base::unexpected(ReadError{fmt::format("missing field `{}` of {}", fields[i].name, record)});
    }
    return {};
}

ReadStatus read_document(std::string_view text, std::string_view record, std::span<const Field> fields) {
    Reader reader(text);
    if (auto s = read_record(reader, record, fields); !s) return s;
    // Only white space may follow the record, so a second value after it is an error.
    if (!reader.at_end()) return reader.error("trailing characters");
    return {};
}

// The flag is set after a finished value and cleared by the comma or by a key. For
// {"a":1,"b":true} it is set after 1, so the comma comes out just before "b".
void Writer::separate() {
    if (need_comma_) out_.storage().push_back(',');
    need_comma_ = false;
}

void Writer::begin_object() {
    // Also leaves the flag cleared, so the first key inside the new object gets no comma.
    separate();
    out_.storage().push_back('{');
}

void Writer::end_object() {
    out_.storage().push_back('}');
    need_comma_ = true;
}

void Writer::key(std::string_view name) {
    string(name);
    out_.storage().push_back(':');
    // string() has just set the flag as if the name were a finished value; left set, it would put
    // a comma between the colon and the value.
    need_comma_ = false;
}

void Writer::string(std::string_view value) {
    separate();
    // Only the first error is kept and the text is still written, so the output alone does not
    // show that something was wrong.
    if (!is_valid_utf8(value) && !error_) error_ = "a text is not valid UTF-8";
    auto& s = out_.storage();
    s.push_back('"');
    for (const char c : value) {
        switch (c) {
            case '"': s.append("\\\""); break;
            case '\\': s.append("\\\\"); break;
            case '\b': s.append("\\b"); break;
            case '\f': s.append("\\f"); break;
            case '\n': s.append("\\n"); break;
            case '\r': s.append("\\r"); break;
            case '\t': s.append("\\t"); break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    const auto escaped = fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                    s.append(escaped.data(), escaped.size());
                } else {
                    s.push_back(c);
                }
        }
    }
    s.push_back('"');
    need_comma_ = true;
}

void Writer::integer(std::int64_t value) {
    separate();
    // The longest 64-bit value, the minimum, takes 20 characters with its sign, so the conversion
    // cannot run out of room and its error code can be ignored.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    out_.storage().append(buf, end);
    need_comma_ = true;
}

void Writer::boolean(bool value) {
    separate();
    out_.storage().append(value ? "true" : "false");
    need_comma_ = true;
}

}  // namespace tovik::json
