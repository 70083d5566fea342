/*
 * Defines the messages exchanged with the connection task as two variants of plain records. A
 * NetworkRequest goes through the request channel to the task; an AuthNetworkResponse comes back
 * through the client's response channel, and dispatch_network_responses sends it on as an event.
 * The reply rules fill most answers from server messages, so an answer's meaning lies in its
 * status, error and optional fields read together.
 */
#pragma once
// What travels between the launcher's systems and the connection task: the requests a system
// sends and the answers that come back as events.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/app/channel.hpp"
#include "base/secret.hpp"

namespace tovik::networking {

// One penalty as the penalty overlay shows it; times already formatted.
struct PenaltyDisplay {
    std::string category{};
    std::optional<std::string> reason{};
    std::optional<std::string> evidence{};
    std::string created_at{};
    std::string ends_at{};
    bool operator==(const PenaltyDisplay&) const = default;
};

// The refusal reason inside the answers; the sign-in flow shows "auth-error-" + kebab-case name.
enum class AuthErrorCode : std::uint8_t {
    InvalidEmail = 0,
    UnauthorizedDomain = 1,
    EmailRegistered = 2,
    InvalidCode = 3,
    EmailNotFound = 4,
    AccountBanned = 5,
    UnderReview = 6,
    RateLimited = 7,
    EmailSendFailed = 8,
    Internal = 9,
    ConnectedElsewhere = 10,
    CommBanned = 11,
    Maintenance = 12,
    InvalidPassword = 13,
    WeakPassword = 14,
    PasswordRequired = 15,
    RegistrationExpired = 16,
    // Zero is InvalidEmail, so a value-initialised code would read as a refusal; the answer
    // records therefore start their error at None explicitly.
    None = 255,
};

// Read the status before the error code: Maintenance, EmailNotRegistered and UnderReview come with
// the error left at None.
enum class EmailStepStatus : std::uint8_t {
    Denied = 0,
    CodeSent = 1,
    EmailNotRegistered = 2,
    Banned = 3,
    CodeResent = 4,
    UnderReview = 5,
    Maintenance = 6,
};
enum class RegistrationStepStatus : std::uint8_t { Denied = 0, CodeSent = 1, EmailRegistered = 2, Maintenance = 3 };
// No member has the value 0, so SessionStepReply names its starting status explicitly. Banned,
// UnderReview and Maintenance have the same numbers as in EmailStepStatus.
enum class SessionStepStatus : std::uint8_t { Resumed = 1, Expired = 2, Banned = 3, UnderReview = 5, Maintenance = 6 };

// The empty message a sign-out sends on its reply channel once the attempt is over.
struct LogoutDone {};

namespace request {
struct Cancel {};
struct Login {
    std::string email{};
    base::SecretString password{};
    std::string host{};
    std::uint16_t port = 0;
};
struct Register {
    std::string email{};
    std::string host{};
    std::uint16_t port = 0;
};
struct SubmitLoginCode {
    std::string email{};
    base::SecretString code{};
    bool keep_login = false;
};
struct ResendLoginCode {
    std::string email{};
};
struct SubmitRegistrationCode {
    std::string email{};
    base::SecretString code{};
};
struct CompleteRegistration {
    base::SecretString ticket{};
    base::SecretString password{};
    bool keep_login = false;
};
struct RequestPasswordReset {
    std::string email{};
    std::string host{};
    std::uint16_t port = 0;
};
struct ResetPassword {
    std::string email{};
    base::SecretString code{};
    base::SecretString new_password{};
};
struct RefreshSession {
    base::SecretString refresh_token{};
    std::string host{};
    std::uint16_t port = 0;
};
struct Logout {
    base::SecretString refresh_token{};
    std::string host{};
    std::uint16_t port = 0;
    // AuthNetworkResponse has no alternative for a finished sign-out, so the requester supplies
    // the sender on which it hears of the end.
    engine::Sender<LogoutDone> reply;
};
}  // namespace request

using NetworkRequest =
    std::variant<request::Cancel, request::Login, request::Register, request::SubmitLoginCode, request::ResendLoginCode,
                 request::SubmitRegistrationCode, request::CompleteRegistration, request::RequestPasswordReset,
                 request::ResetPassword, request::RefreshSession, request::Logout>;

// The payload of LoggedIn and Registered.
struct SessionReply {
    // map_session_reply sets this only for an expired code, where the error stays None; a reader
    // that looks at the error alone would miss that refusal.
    std::string message{};
    std::vector<PenaltyDisplay> penalties{};
    std::optional<base::SecretString> access_token{};
    // Left empty by map_session_reply when the hardware is blocked, even though the access token
    // is present.
    std::optional<base::SecretString> refresh_token{};
    std::optional<std::string> nickname{};
    std::optional<std::string> status_text{};
    // The reply rules fill this and id_public from the same server value; both are empty when it
    // does not fit a signed 32-bit integer.
    std::optional<std::int32_t> player_id{};
    std::optional<std::int32_t> id_public{};
    // Also true for an account under review, which gets no tokens, so this flag does not prove
    // that access_token is set.
    bool authenticated = false;
    bool hardware_blocked = false;
    AuthErrorCode error = AuthErrorCode::None;
};

// Has a status where SessionReply has a message and the hardware_blocked flag, so a blocked
// machine cannot be told from this record.
struct SessionStepReply {
    std::vector<PenaltyDisplay> penalties{};
    std::optional<base::SecretString> access_token{};
    std::optional<base::SecretString> refresh_token{};
    std::optional<std::string> nickname{};
    std::optional<std::string> status_text{};
    std::optional<std::int32_t> player_id{};
    std::optional<std::int32_t> id_public{};
    bool authenticated = false;
    SessionStepStatus status = SessionStepStatus::Expired;
    AuthErrorCode error = AuthErrorCode::None;
};

namespace answer {
struct Failed {
    std::string message{};
};
struct Unreachable {
    std::string message{};
};
// The reply rules build this with designated initializers, which must follow declaration order;
// moving a field means reordering them too.
struct EmailStep {
    std::vector<PenaltyDisplay> penalties{};
    std::optional<std::string> status_text{};
    bool ok = false;
    EmailStepStatus status = EmailStepStatus::Denied;
    AuthErrorCode error = AuthErrorCode::None;
};
struct RegistrationStep {
    bool ok = false;
    RegistrationStepStatus status = RegistrationStepStatus::Denied;
    AuthErrorCode error = AuthErrorCode::None;
};
struct LoggedIn {
    SessionReply reply{};
};
struct Registered {
    SessionReply reply{};  // never carries penalties
};
struct SessionStep {
    SessionStepReply reply{};
};
struct RegistrationTicket {
    base::SecretString ticket{};
};
struct PasswordResetStep {
    std::optional<std::string> message{};
    // Tells which step the answer belongs to, not whether it worked: false for the code request,
    // true for setting the new password. A failed second step has reset_done true and ok false.
    bool reset_done = false;
    bool ok = false;
    AuthErrorCode error = AuthErrorCode::None;
};
}  // namespace answer

using AuthNetworkResponse =
    std::variant<answer::Failed, answer::Unreachable, answer::EmailStep, answer::RegistrationStep, answer::LoggedIn,
                 answer::Registered, answer::SessionStep, answer::RegistrationTicket, answer::PasswordResetStep>;

// LoggedIn's record as Registered's: every field unchanged except the penalties, which are dropped.
inline answer::Registered registered_from(SessionReply reply) {
    // The record was passed by value, so a caller that copied it in keeps its own penalties.
    reply.penalties.clear();
    return answer::Registered{std::move(reply)};
}

}  // namespace tovik::networking
