#pragma once
// The reply rules: how the outcome of one round trip becomes the answer of a request.
#include <variant>
#include <vector>

#include "networking/errors.hpp"
#include "networking/records.hpp"
#include "protocol/messages.hpp"

namespace tovik::networking {

// The outcome of one request round trip.
struct RoundTripReply {
    std::vector<PenaltyDisplay> penalties;  // from the last Penalties message before the reply
    protocol::ServerMessage reply;
    bool hardware_blocked = false;
};
using RoundTripOutcome = Result<RoundTripReply>;

// The code of the kinds that carry one (the registration-step, session and password-reset rules).
AuthErrorCode error_code_for(const protocol::AuthError& error);

AuthNetworkResponse map_email_step_reply(RoundTripOutcome outcome);
AuthNetworkResponse map_registration_step_reply(RoundTripOutcome outcome);
// A record, or a finished Failed / Unreachable answer.
using SessionReplyResult = base::Result<SessionReply, AuthNetworkResponse>;
SessionReplyResult map_session_reply(RoundTripOutcome outcome);
AuthNetworkResponse map_session_step_reply(RoundTripOutcome outcome);
AuthNetworkResponse map_password_reset_reply(RoundTripOutcome outcome, bool reset_done);

}  // namespace tovik::networking
