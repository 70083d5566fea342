#pragma once
// The strict JSON reader shared by every record the launcher reads, and the compact writer of the
// records it writes. A record is read as an object (each of its keys exactly once, in any order,
// other keys skipped) or as an array of its values in field order; integers must fit their type,
// and nothing but white space may follow the value. Error texts never quote the text read: a
// record may hold a refresh token.
#include "base/result.hpp"
#include "base/secret.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tovik::json {

struct ReadError {
    std::string message;
};
// Whether a value could be read, or why not.
using ReadStatus = base::Result<void, ReadError>;
// A record read from a text, or why it could not be read.
template <class T>
using Parsed = base::Result<T, ReadError>;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void skip_whitespace();
    // True when only white space is left.
    bool at_end();
    // The next character after white space, or '\0' at the end.
    char peek();
    // Consumes the next character after white space when it is `c`.
    bool consume(char c);
    std::size_t offset() const noexcept { return pos_; }
    // The failure at the current offset.
    base::Unexpected<ReadError> error(std::string_view message) const;

    [[nodiscard]] ReadStatus read_string(std::string& out);
    [[nodiscard]] ReadStatus read_string(base::SecretString& out);
    [[nodiscard]] ReadStatus read_i32(std::int32_t& out);
    [[nodiscard]] ReadStatus read_i64(std::int64_t& out);
    [[nodiscard]] ReadStatus read_u32(std::uint32_t& out);
    [[nodiscard]] ReadStatus read_u64(std::uint64_t& out);
    [[nodiscard]] ReadStatus read_bool(bool& out);
    // Consumes a null literal when one comes next.
    bool consume_null();
    // Skips one complete, valid value of any type.
    [[nodiscard]] ReadStatus skip_value();

    // Reads an array, calling `element` at the start of each element.
    [[nodiscard]] ReadStatus read_array(std::string_view what, const std::function<ReadStatus(Reader&)>& element);

private:
    template <class S>
    [[nodiscard]] ReadStatus read_string_into(S& out);
    template <class T>
    [[nodiscard]] ReadStatus read_integer(T& out, std::string_view type);
    [[nodiscard]] ReadStatus skip_value_at(int depth);
    [[nodiscard]] ReadStatus expect_literal(std::string_view literal);

    std::string_view text_;
    std::size_t pos_ = 0;
};

// One field of a record: its key, whether it must be present in the object form, and how to read
// its value (the reader stands at the value).
struct Field {
    std::string_view name;
    bool required;
    std::function<ReadStatus(Reader&)> read;
};

// The reader of an optional value: null (or a missing key) leaves it empty, anything else is read
// by `read` into the value.
template <class T, class Read>
std::function<ReadStatus(Reader&)> optional_value(std::optional<T>& out, Read read) {
    return [&out, read](Reader& r) -> ReadStatus {
        if (r.consume_null()) {
            out.reset();
            return {};
        }
        T value{};
        if (auto s = read(r, value); !s) return s;
        out = std::move(value);
        return {};
    };
}

// Reads one record at the reader's position, in either form.
[[nodiscard]] ReadStatus read_record(Reader& reader, std::string_view record, std::span<const Field> fields);
// Reads a whole text as one record: optional white space, the record, optional white space, end.
[[nodiscard]] ReadStatus read_document(std::string_view text, std::string_view record, std::span<const Field> fields);

bool is_valid_utf8(std::string_view text);

// Writes one compact JSON value: no white space, keys in the order given.
class Writer {
public:
    void begin_object();
    void end_object();
    void key(std::string_view name);
    // A text that is not valid UTF-8 cannot be written; the writer then reports failure.
    void string(std::string_view value);
    void integer(std::int64_t value);
    void boolean(bool value);

    bool ok() const noexcept { return !error_; }
    const std::optional<std::string>& error() const noexcept { return error_; }
    // The text written; the writer may hold a token, so it is a secret buffer.
    base::SecretString take() { return std::move(out_); }

private:
    void separate();
    base::SecretString out_;
    bool need_comma_ = false;
    std::optional<std::string> error_;
};

}  // namespace tovik::json
