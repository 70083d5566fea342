#pragma once
// The rules a new password must pass, shared with the game server so that the launcher refuses a
// weak password before sending it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace protocol {

// Why a password is refused; the numbers are fixed.
enum class PasswordIssue : std::uint8_t {
    TooShort = 0,       // fewer than 8 characters
    TooLong = 1,        // more than 64 characters
    Common = 2,         // one of the common passwords
    Repeated = 3,       // one character repeated throughout
    Sequence = 4,       // a run of consecutive characters, or a piece of a keyboard row
    ContainsEmail = 5,  // holds the local part of the player's e-mail address
};

// Judges `password` (UTF-8, exactly as typed). Characters are Unicode code points; a byte
// sequence that is not UTF-8 counts as one replacement character per bad sequence. The checks run
// in the order of the enumeration and the first that applies decides; no value means acceptable.
// An absent `email` skips only the last check. Every copy of the password made on the way is
// wiped before returning.
std::optional<PasswordIssue> validate_password(std::string_view password, std::optional<std::string_view> email);

}  // namespace protocol
