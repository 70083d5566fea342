/*
 * Turns the outcome of one server round trip into the answer for the request that caused it, with
 * one mapping function per kind of step. Each handles a failed connection first, then the replies
 * that mean success, then an AuthFailed by its kind; any other message becomes a Failed answer.
 * Nothing is kept between calls: the outcome is taken by value and its strings, tokens and
 * penalties are moved into the answer. The mappings differ on purpose in which refusals become
 * codes and which become text, so a new error kind has to be placed in each.
 */
#include "networking/rules.hpp"

#include "core/locale/translate.hpp"

namespace tovik::networking {
namespace {

namespace server = protocol::server;
using E = protocol::AuthError;
using Code = AuthErrorCode;

// The order of the protocol's AuthError kinds.
enum class Kind {
    InvalidEmail,
    UnauthorizedDomain,
    InvalidCredentials,
    RateLimited,
    AccountLocked,
    Banned,
    SessionExpired,
    ServiceUnavailable,
    Internal,
    EmailNotRegistered,
    EmailAlreadyRegistered,
    AccountUnderReview,
    CodeExpired,
    WeakPassword,
    PasswordRequired,
    RegistrationExpired,
    MachineInUse,
    HardwareUnderReview,
};
// The variant index is cast directly, so Kind must list the alternatives in exactly the variant's
// order: index 3 is RateLimited, index 17 HardwareUnderReview. An alternative inserted in the
// middle would compile and silently shift the later kinds.
Kind kind_of(const E& e) { return static_cast<Kind>(e.value.index()); }

// Unreachable and Refused become the common answers; Maintenance is the rule's own.
std::optional<AuthNetworkResponse> common_error(const ConnectionError& e) {
    switch (e.kind) {
        case ConnectionError::Kind::Unreachable: return answer::Unreachable{e.text};
        case ConnectionError::Kind::Refused: return answer::Failed{e.text};
        // An empty result tells the caller to build its own record with a maintenance status or
        // code.
        case ConnectionError::Kind::Maintenance: return std::nullopt;
    }
    return std::nullopt;
}

answer::Failed unexpected(const protocol::ServerMessage& m) {
    return answer::Failed{unexpected_server_message(m).text};
}
answer::Failed text_of(const server::AuthFailed& f) {
    return answer::Failed{auth_error_message(f.reason, f.retry_after_s)};
}

std::optional<std::int32_t> signed_id(std::uint32_t id) {
    // The largest signed 32-bit value, 2147483647, still passes; 2147483648 would turn negative in
    // the cast, so it gives no id.
    if (id > 2147483647u) return std::nullopt;
    return static_cast<std::int32_t>(id);
}

}  // namespace

AuthErrorCode error_code_for(const E& error) {
    switch (kind_of(error)) {
        case Kind::InvalidEmail: return Code::InvalidEmail;
        case Kind::UnauthorizedDomain: return Code::UnauthorizedDomain;
        // Here wrong credentials mean a wrong code. map_email_step_reply has its own switch
        // because there they mean a wrong password.
        case Kind::InvalidCredentials: return Code::InvalidCode;
        case Kind::RateLimited:
        case Kind::AccountLocked: return Code::RateLimited;
        case Kind::Banned: return Code::AccountBanned;
        case Kind::Internal: return Code::Internal;
        case Kind::EmailNotRegistered: return Code::EmailNotFound;
        case Kind::EmailAlreadyRegistered: return Code::EmailRegistered;
        case Kind::AccountUnderReview: return Code::UnderReview;
        case Kind::WeakPassword: return Code::WeakPassword;
        case Kind::PasswordRequired: return Code::PasswordRequired;
        case Kind::RegistrationExpired: return Code::RegistrationExpired;
        // Reached by SessionExpired, ServiceUnavailable, CodeExpired, MachineInUse and
        // HardwareUnderReview. The mappings that call this function take those five out first, so
        // a refusal does not end up with None as its only explanation.
        default: return Code::None;
    }
}

AuthNetworkResponse map_email_step_reply(RoundTripOutcome outcome) {
    if (!outcome) {
        if (auto a = common_error(outcome.error())) return std::move(*a);
        // No error code is set; the status alone reports maintenance.
        return answer::EmailStep{.status = EmailStepStatus::Maintenance};
    }
    auto& r = *outcome;
    if (std::holds_alternative<server::LoginCodeSent>(r.reply))
        return answer::EmailStep{.penalties = std::move(r.penalties), .ok = true, .status = EmailStepStatus::CodeSent};
    if (std::holds_alternative<server::LoginCodeResent>(r.reply))
        return answer::EmailStep{
            .penalties = std::move(r.penalties), .ok = true, .status = EmailStepStatus::CodeResent};
    auto* f = std::get_if<server::AuthFailed>(&r.reply);
    if (!f) return unexpected(r.reply);
    // Leaves ok false and drops the penalties; only the ban below passes them on with a refusal.
    auto denied = [](Code c) { return answer::EmailStep{.status = EmailStepStatus::Denied, .error = c}; };
    switch (kind_of(f->reason)) {
        case Kind::InvalidEmail: return denied(Code::InvalidEmail);
        case Kind::UnauthorizedDomain: return denied(Code::UnauthorizedDomain);
        case Kind::InvalidCredentials: return denied(Code::InvalidPassword);
        case Kind::RateLimited:
        case Kind::AccountLocked: return denied(Code::RateLimited);
        case Kind::Banned:
            return answer::EmailStep{.penalties = std::move(r.penalties),
                                     .status_text = ban_code(f->reason),
                                     .status = EmailStepStatus::Banned,
                                     .error = Code::AccountBanned};
        case Kind::Internal: return denied(Code::Internal);
        // A status of its own instead of Denied, with the error left at None, so the reader must
        // branch on the status.
        case Kind::EmailNotRegistered: return answer::EmailStep{.status = EmailStepStatus::EmailNotRegistered};
        case Kind::EmailAlreadyRegistered: return denied(Code::EmailRegistered);
        case Kind::AccountUnderReview: return answer::EmailStep{.status = EmailStepStatus::UnderReview};
        case Kind::WeakPassword: return denied(Code::WeakPassword);
        case Kind::PasswordRequired: return denied(Code::PasswordRequired);
        case Kind::RegistrationExpired: return denied(Code::RegistrationExpired);
        // The five kinds without a code in this step become a Failed answer with readable text,
        // not an EmailStep.
        default: return text_of(*f);
    }
}

AuthNetworkResponse map_registration_step_reply(RoundTripOutcome outcome) {
    if (!outcome) {
        if (auto a = common_error(outcome.error())) return std::move(*a);
        return answer::RegistrationStep{.status = RegistrationStepStatus::Maintenance};
    }
    auto& r = *outcome;
    // A first and a repeated code give the same status here, while the e-mail step tells them
    // apart.
    if (std::holds_alternative<server::LoginCodeSent>(r.reply) ||
        std::holds_alternative<server::LoginCodeResent>(r.reply))
        return answer::RegistrationStep{.ok = true, .status = RegistrationStepStatus::CodeSent};
    auto* f = std::get_if<server::AuthFailed>(&r.reply);
    if (!f) return unexpected(r.reply);
    switch (kind_of(f->reason)) {
        case Kind::EmailAlreadyRegistered:
            return answer::RegistrationStep{.status = RegistrationStepStatus::EmailRegistered};
        case Kind::SessionExpired:
        case Kind::ServiceUnavailable:
        case Kind::CodeExpired:
        case Kind::MachineInUse:
        case Kind::HardwareUnderReview: return text_of(*f);
        // A ban also lands here, as Denied with AccountBanned; RegistrationStep has no field for
        // the penalties or the ban code.
        default:
            return answer::RegistrationStep{.status = RegistrationStepStatus::Denied,
                                            .error = error_code_for(f->reason)};
    }
}

SessionReplyResult map_session_reply(RoundTripOutcome outcome) {
    if (!outcome) {
        if (auto a = common_error(outcome.error())) return base::unexpected(std::move(*a));
        // Maintenance is returned as a record, not on the error side, so the caller handles it
        // like any other session reply.
        return SessionReply{.error = Code::Maintenance};
    }
    auto& r = *outcome;
    if (auto* ok = std::get_if<server::AuthOk>(&r.reply)) {
        SessionReply s;
        s.penalties = std::move(r.penalties);
        s.access_token = std::move(ok->access_token);
        // On blocked hardware the refresh token is withheld, while the access token and
        // authenticated are still set; the reader has to check hardware_blocked as well.
        if (!r.hardware_blocked) s.refresh_token = std::move(ok->refresh_token);
        s.nickname = std::move(ok->nickname);
        s.status_text = account_status_code(ok->status);
        s.player_id = signed_id(ok->id_public);
        s.id_public = signed_id(ok->id_public);
        s.authenticated = true;
        s.hardware_blocked = r.hardware_blocked;
        return s;
    }
    auto* f = std::get_if<server::AuthFailed>(&r.reply);
    if (!f) return base::unexpected(AuthNetworkResponse{unexpected(r.reply)});
    SessionReply s;
    switch (kind_of(f->reason)) {
        case Kind::AccountUnderReview:
            // An account under review counts as authenticated but gets no tokens, ids or nickname;
            // the status text is what marks it.
            s.authenticated = true;
            s.status_text = "A";
            return s;
        // The error stays None, so the message is the only sign of this refusal in the record.
        case Kind::CodeExpired: s.message = auth_error_message(f->reason, f->retry_after_s); return s;
        case Kind::Banned:
            s.error = Code::AccountBanned;
            s.status_text = ban_code(f->reason);
            s.penalties = std::move(r.penalties);
            return s;
        case Kind::SessionExpired:
        case Kind::ServiceUnavailable:
        case Kind::MachineInUse:
        // These go out on the error side as a finished Failed answer, which the caller passes on
        // without wrapping it in a session record.
        case Kind::HardwareUnderReview: return base::unexpected(AuthNetworkResponse{text_of(*f)});
        default: s.error = error_code_for(f->reason); return s;
    }
}

AuthNetworkResponse map_session_step_reply(RoundTripOutcome outcome) {
    if (!outcome) {
        if (auto a = common_error(outcome.error())) return std::move(*a);
        return answer::SessionStep{SessionStepReply{.status = SessionStepStatus::Maintenance}};
    }
    auto& r = *outcome;
    if (auto* ok = std::get_if<server::AuthOk>(&r.reply)) {
        SessionStepReply s;
        s.penalties = std::move(r.penalties);
        s.access_token = std::move(ok->access_token);
        s.refresh_token = std::move(ok->refresh_token);  // kept even when the machine is blocked
        s.nickname = std::move(ok->nickname);
        s.status_text = account_status_code(ok->status);
        s.player_id = signed_id(ok->id_public);
        s.id_public = signed_id(ok->id_public);
        s.authenticated = true;
        // Must be set here, because the record starts as Expired.
        s.status = SessionStepStatus::Resumed;
        return answer::SessionStep{std::move(s)};
    }
    auto* f = std::get_if<server::AuthFailed>(&r.reply);
    if (!f) return unexpected(r.reply);
    switch (kind_of(f->reason)) {
        case Kind::Banned:
            return answer::SessionStep{SessionStepReply{.penalties = std::move(r.penalties),
                                                        .status_text = ban_code(f->reason),
                                                        .status = SessionStepStatus::Banned,
                                                        .error = Code::AccountBanned}};
        case Kind::AccountUnderReview:
            return answer::SessionStep{
                SessionStepReply{.status_text = "A", .authenticated = true, .status = SessionStepStatus::UnderReview}};
        case Kind::RateLimited:
        case Kind::ServiceUnavailable:
        case Kind::Internal:
        case Kind::MachineInUse:
        // These become a Failed answer with text instead of Expired, so a busy or failing server
        // is not reported as a session that has ended.
        case Kind::HardwareUnderReview: return text_of(*f);
        // The remaining kinds, SessionExpired and InvalidCredentials among them, all read as
        // Expired, without code or text.
        default: return answer::SessionStep{SessionStepReply{.status = SessionStepStatus::Expired}};
    }
}

AuthNetworkResponse map_password_reset_reply(RoundTripOutcome outcome, bool reset_done) {
    if (!outcome) {
        if (auto a = common_error(outcome.error())) return std::move(*a);
        return answer::PasswordResetStep{.reset_done = reset_done, .error = Code::Maintenance};
    }
    auto& r = *outcome;
    bool code_sent = std::holds_alternative<server::LoginCodeSent>(r.reply) ||
                     std::holds_alternative<server::LoginCodeResent>(r.reply);
    // The reply has to fit the step. A code-sent message while reset_done is true passes both
    // success tests, is no AuthFailed either, and ends as an unexpected message.
    if (code_sent && !reset_done) return answer::PasswordResetStep{.reset_done = false, .ok = true};
    if (std::holds_alternative<server::PasswordResetDone>(r.reply) && reset_done)
        return answer::PasswordResetStep{.reset_done = true, .ok = true};
    auto* f = std::get_if<server::AuthFailed>(&r.reply);
    if (!f) return unexpected(r.reply);
    switch (kind_of(f->reason)) {
        case Kind::SessionExpired:
        case Kind::ServiceUnavailable:
        case Kind::CodeExpired:
        case Kind::MachineInUse:
        case Kind::HardwareUnderReview:
            // The text stays inside a PasswordResetStep, where the other mappings mostly use
            // Failed, so the answer still says which step was refused. The error stays None, and
            // the message carries the reason.
            return answer::PasswordResetStep{.message = auth_error_message(f->reason, f->retry_after_s),
                                             .reset_done = reset_done};
        default: return answer::PasswordResetStep{.reset_done = reset_done, .error = error_code_for(f->reason)};
    }
}

}  // namespace tovik::networking
