#pragma once
// The error of all code that talks to the login server, and the shared handling of refusals,
// unexpected messages and penalty records. Texts are translated where the error arises, in the
// interface language active at that moment, so errors travel as finished text.
#include "base/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "networking/records.hpp"
#include "protocol/messages.hpp"

namespace tovik::networking {

inline constexpr std::int64_t PENALTY_TIME_OFFSET = -10800;

struct ConnectionError {
    enum class Kind : std::uint8_t { Maintenance = 0, Unreachable = 1, Refused = 2 };
    Kind kind = Kind::Refused;
    std::string text;  // empty for Maintenance

    static ConnectionError maintenance() { return {Kind::Maintenance, {}}; }
    static ConnectionError unreachable(std::string text) { return {Kind::Unreachable, std::move(text)}; }
    static ConnectionError refused(std::string text) { return {Kind::Refused, std::move(text)}; }
    bool operator==(const ConnectionError&) const = default;
};

// A result that is either a value or a ConnectionError.
template <class T>
using Result = base::Result<T, ConnectionError>;
struct Done {
    bool operator==(const Done&) const = default;
};

// "network-connection-failed" with the error's own description.
ConnectionError connection_failed_error(std::string_view description);
// The text of a Kicked reason.
ConnectionError kicked_error(protocol::KickReason reason);
// The display text for logs; Maintenance has the fixed text "servidor em manutenção".
std::string connection_error_text(const ConnectionError& error);

// Logs at error level with the printed form (credentials masked) and gives "network-unexpected-response".
ConnectionError unexpected_server_message(const protocol::ServerMessage& message);
// VersionMismatch logs a warning with both versions; Maintenance carries no text.
ConnectionError rejection_message(const protocol::RejectReason& reason);

// "YYYY-MM-DD HH:MM", three hours behind UTC; times of 0 or below read as 0.
std::string format_penalty_time(std::int64_t unix_s);
PenaltyDisplay format_penalty(const protocol::Penalty& penalty);

// "B" for a ban with an end, "Bp" without; none for every other kind.
std::optional<std::string> ban_code(const protocol::AuthError& error);
std::string account_status_code(protocol::PlayerStatus status);
// The refusal texts of the kinds that carry one.
std::string auth_error_message(const protocol::AuthError& error, std::uint32_t retry_after_s);

}  // namespace tovik::networking
