#include "protocol/password.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/secret.hpp"

namespace protocol {
namespace {

// Every buffer that holds the password, or a form of it, gives its bytes back wiped.
template <class T>
using Wiped = std::vector<T, base::WipingAllocator<T>>;

constexpr std::size_t kMinLength = 8;
constexpr std::size_t kMaxLength = 64;
constexpr std::size_t kMinEmailLocalPart = 4;

// Both a valid character and a replaced bad sequence take at most 4 bytes, so a longer input has
// more than kMaxLength characters whatever it holds. Refusing it unread also keeps every later
// length within ICU's 32-bit counts.
constexpr std::size_t kMaxBytesPerChar = 4;

constexpr std::string_view kCommonPasswords[] = {
#include "protocol/common_passwords.inc"
};

constexpr std::array<std::string_view, 4> kKeyboardRows = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};

// Code points of UTF-8 text; each ill-formed sequence becomes one U+FFFD.
Wiped<UChar32> decode_utf8(std::string_view text) {
    Wiped<UChar32> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT_OR_FFFD(s, i, n, c);
        out.push_back(c);
    }
    return out;
}

struct Lowered {
    Wiped<UChar32> chars;  // for the character checks
    Wiped<char> utf8;      // for the byte comparisons with the lists and the e-mail

    std::string_view text() const { return {utf8.data(), utf8.size()}; }
};

// Full lower-case mapping of the root locale, so that the result does not depend on the user's
// locale; ICU applies the final-sigma context over the whole text.
Lowered lower_case(std::span<const UChar32> chars) {
    Wiped<UChar> utf16(chars.size() * 2);
    std::size_t n16 = 0;
    for (UChar32 c : chars) U16_APPEND_UNSAFE(utf16.data(), n16, c);
    const auto src_len = static_cast<int32_t>(n16);

    Wiped<UChar> lowered;
    UErrorCode err = U_ZERO_ERROR;
    const int32_t need = u_strToLower(nullptr, 0, utf16.data(), src_len, "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(err)) {
        lowered.resize(static_cast<std::size_t>(need));
        err = U_ZERO_ERROR;
        u_strToLower(lowered.data(), need, utf16.data(), src_len, "", &err);
    }
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) {
        // ICU fails here only when it cannot allocate; judging the text as typed is the
        // closest answer left.
        lowered.assign(utf16.begin(), utf16.begin() + src_len);
    }

    Lowered out;
    out.chars.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) {
        UChar32 c;
        U16_NEXT(lowered.data(), i, lowered.size(), c);
        out.chars.push_back(c);
    }
    out.utf8.resize(out.chars.size() * U8_MAX_LENGTH);
    std::size_t n8 = 0;
    for (UChar32 c : out.chars) U8_APPEND_UNSAFE(out.utf8.data(), n8, c);
    out.utf8.resize(n8);
    return out;
}

bool is_one_run(std::span<const UChar32> chars) {
    const UChar32 step = chars[1] - chars[0];
    if (step != 1 && step != -1) return false;
    for (std::size_t i = 2; i < chars.size(); ++i)
        if (chars[i] - chars[i - 1] != step) return false;
    return true;
}

bool lies_in_keyboard_row(std::string_view lowered) {
    for (std::string_view row : kKeyboardRows) {
        if (row.find(lowered) != std::string_view::npos) return true;
        const std::string backwards(row.rbegin(), row.rend());
        if (backwards.find(lowered) != std::string::npos) return true;
    }
    return false;
}

// The local part (before the first "@", or all of it) of the trimmed address.
std::span<const UChar32> email_local_part(std::span<const UChar32> email) {
    auto first = std::find_if_not(email.begin(), email.end(), [](UChar32 c) { return u_isUWhiteSpace(c); });
    auto last = std::find_if_not(email.rbegin(), std::make_reverse_iterator(first), [](UChar32 c) {
                    return u_isUWhiteSpace(c);
                }).base();
    auto at = std::find(first, last, UChar32{'@'});
    return {first, at};
}

bool contains_email(const Lowered& password, std::string_view email) {
    const Wiped<UChar32> address = decode_utf8(email);
    const std::span<const UChar32> local = email_local_part(address);
    // Lower-casing never shortens a text, so a local part with more characters than the password
    // cannot lie inside it; skipping it also keeps ICU's 32-bit lengths safe.
    if (local.size() > password.chars.size()) return false;
    const Lowered lowered = lower_case(local);
    if (lowered.chars.size() < kMinEmailLocalPart) return false;
    return password.text().find(lowered.text()) != std::string_view::npos;
}

}  // namespace

std::optional<PasswordIssue> validate_password(std::string_view password, std::optional<std::string_view> email) {
    if (password.size() > kMaxLength * kMaxBytesPerChar) return PasswordIssue::TooLong;
    const Wiped<UChar32> typed = decode_utf8(password);
    if (typed.size() < kMinLength) return PasswordIssue::TooShort;
    if (typed.size() > kMaxLength) return PasswordIssue::TooLong;

    const Lowered lowered = lower_case(typed);
    const std::string_view l = lowered.text();
    const std::span<const UChar32> chars = lowered.chars;

    if (std::find(std::begin(kCommonPasswords), std::end(kCommonPasswords), l) != std::end(kCommonPasswords))
        return PasswordIssue::Common;
    if (std::all_of(chars.begin(), chars.end(), [&](UChar32 c) { return c == chars.front(); }))
        return PasswordIssue::Repeated;
    if (is_one_run(chars) || lies_in_keyboard_row(l)) return PasswordIssue::Sequence;
    if (email && contains_email(lowered, *email)) return PasswordIssue::ContainsEmail;
    return std::nullopt;
}

}  // namespace protocol
