/*
 * Works through the launcher's requests to the login server one at a time, with a new connection
 * for each. connection_task takes a request from the channel, handle_network_request turns it into
 * a protocol message, request_round_trip connects, exchanges and closes, and the mapped answer
 * goes back on the response channel. The server context lives as long as the task: login,
 * registration and password reset requests set it, and the steps that follow them rely on it. An
 * unreachable server keeps the request pending until a retry succeeds, a newer request replaces it
 * or it is cancelled.
 */
#include "networking/connection_task.hpp"

#include <asio/this_coro.hpp>

#include "core/device/device_info.hpp"
#include "core/locale/language.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "networking/frames.hpp"
#include "networking/watchdog.hpp"

namespace tovik::networking {
namespace {

using asio::awaitable;
using locale::translate;
namespace client = protocol::client;
namespace server = protocol::server;

// Steps from the hello to the reply, on a stream that stands.
awaitable<RoundTripOutcome> exchange_request(ServerStream& stream, const protocol::ClientMessage& message) {
    // The hello has to be acknowledged before anything else is written; a failure here means the
    // request itself was never sent.
    auto hello = co_await send_hello(stream);
    if (!hello) co_return base::unexpected(std::move(hello).error());
    if (needs_device_report(message)) {
        // The slot's lock is held only while the copy is made, never across the write below.
        auto info = core::device_info_for_request(locale::language_code(locale::active_language()));
        // The report is optional: when no device information is available, the request goes out
        // without it.
        if (info) {
            const protocol::ClientMessage report{client::DeviceReport{std::move(*info)}};
            auto w = co_await write_frame(stream, report);
            if (!w) co_return base::unexpected(std::move(w).error());
        }
    }
    auto w = co_await write_frame(stream, message);
    if (!w) co_return base::unexpected(std::move(w).error());
    // Penalties and the hardware block arrive as separate messages ahead of the real reply, so
    // they are gathered here and handed over together with it.
    std::vector<PenaltyDisplay> penalties;
    bool hardware_blocked = false;
    for (;;) {
        auto reply = co_await exchange_frame(stream);
        if (!reply) co_return base::unexpected(std::move(reply).error());
        auto& m = *reply;
        if (auto* p = std::get_if<server::Penalties>(&m)) {
            // A later list replaces the earlier one instead of adding to it: a list of two
            // followed by a list of one leaves one entry.
            penalties.clear();
            for (const auto& penalty : p->penalties) penalties.push_back(format_penalty(penalty));
            continue;
        }
        if (std::holds_alternative<server::HardwareBlocked>(m)) {
            hardware_blocked = true;
            continue;
        }
        // A rejection ends the exchange as an error, and penalties gathered so far are dropped
        // with it.
        if (auto* r = std::get_if<server::Rejected>(&m)) co_return base::unexpected(rejection_message(r->reason));
        // Whatever else arrives is taken as the reply, with no check that it suits the request;
        // the mapping functions called by handle_network_request sort that out.
        co_return RoundTripReply{std::move(penalties), std::move(m), hardware_blocked};
    }
}

// SignOut carries no token, so the session is first resumed on this connection with the refresh
// token and then ended. The resume message is written directly, not through exchange_request, so
// no device report goes with it.
awaitable<Result<Done>> sign_out_exchange(ServerStream& stream, const base::SecretString& refresh_token) {
    auto hello = co_await send_hello(stream);
    if (!hello) co_return base::unexpected(std::move(hello).error());
    const protocol::ClientMessage resume{client::ResumeSession{refresh_token}};
    auto w = co_await write_frame(stream, resume);
    if (!w) co_return base::unexpected(std::move(w).error());
    for (;;) {
        auto reply = co_await exchange_frame(stream);
        if (!reply) co_return base::unexpected(std::move(reply).error());
        auto& m = *reply;
        // Penalties may precede the answer to the resume and have no bearing on signing out.
        if (std::holds_alternative<server::Penalties>(m)) continue;
        if (std::holds_alternative<server::AuthOk>(m)) break;
        // The session is no longer valid on the server: nothing to end.
        if (std::holds_alternative<server::AuthFailed>(m)) co_return Done{};
        if (auto* r = std::get_if<server::Rejected>(&m)) co_return base::unexpected(rejection_message(r->reason));
        co_return base::unexpected(unexpected_server_message(m));
    }
    const protocol::ClientMessage sign_out_message{client::SignOut{}};
    w = co_await write_frame(stream, sign_out_message);
    if (!w) co_return base::unexpected(std::move(w).error());
    // The server ends the session by closing; whatever ends the reading ends the exchange well.
    for (;;) {
        auto reply = co_await exchange_frame(stream);
        // This loop ends on a read error alone, so a server that kept the connection open would
        // hold it until the watchdog in sign_out aborts the stream.
        if (!reply) co_return Done{};
    }
}

// Failures are only logged. The requester learns through logout.reply that the attempt is over,
// not whether the server ended the session.
awaitable<void> sign_out(request::Logout logout, const ConnectionSettings& settings) {
    Result<Done> outcome = Done{};
    auto connected = co_await connect_tls(logout.host, logout.port, settings);
    if (!connected) {
        outcome = base::unexpected(std::move(connected).error());
    } else {
        auto& stream = *connected;
        bool timed_out = false;
        {
            // The limit starts once the connection stands; connecting and the handshake have their
            // own limits inside connect_tls.
            Watchdog watchdog(stream.executor(), settings.timings.logout, [&] { stream.abort(); });
            outcome = co_await sign_out_exchange(stream, logout.refresh_token);
            // The limit cuts the last read short too, which would otherwise pass for the server's close.
            timed_out = watchdog.fired();
        }
        if (timed_out) outcome = base::unexpected(ConnectionError::refused(translate("network-logout-timeout")));
        // Reached after success, failure and timeout alike, with the watchdog already gone, so
        // closing is bounded by its own limit alone.
        co_await stream.close(settings.timings.close);
    }
    if (!outcome)
        engine::log::warn("Ulmora: logout failed: {}", connection_error_text(outcome.error()));
    else
        engine::log::info("Ulmora: session ended on the server");
    // Sent on every outcome, a failed connection included, so that whoever waits for the logout is
    // not left waiting.
    logout.reply.send(LogoutDone{});
}

// The error side of a session result is already a finished answer and passes through; only the
// success side is wrapped. as_registered does the same for registration.
AuthNetworkResponse as_logged_in(SessionReplyResult v) {
    if (v) return answer::LoggedIn{*std::move(v)};
    return std::move(v).error();
}
AuthNetworkResponse as_registered(SessionReplyResult v) {
    if (v) return registered_from(*std::move(v));
    return std::move(v).error();
}

}  // namespace

// Decides whether exchange_request sends a device report ahead of the message. A message kind not
// listed here goes out without one, so a new kind that needs the report has to be added.
bool needs_device_report(const protocol::ClientMessage& message) {
    return std::holds_alternative<client::VerifyLoginCode>(message) ||
           std::holds_alternative<client::VerifyRegistrationCode>(message) ||
           std::holds_alternative<client::ResumeSession>(message) ||
           std::holds_alternative<client::CompleteRegistration>(message);
}

// Runs one request on its own connection, from connecting to closing. A failed connect returns at
// once, since there is no stream to close; after that every path goes through the close below.
awaitable<RoundTripOutcome> request_round_trip(protocol::ClientMessage message, std::string host, std::uint16_t port,
                                               const ConnectionSettings& settings) {
    auto connected = co_await connect_tls(std::move(host), port, settings);
    if (!connected) co_return base::unexpected(std::move(connected).error());
    auto& stream = *connected;
    // Only a starting value, needed because the outcome must outlive the watchdog's scope; the
    // exchange overwrites it.
    RoundTripOutcome outcome = base::unexpected(ConnectionError::refused({}));
    bool timed_out = false;
    {
        Watchdog watchdog(stream.executor(), settings.timings.round_trip, [&] { stream.abort(); });
        outcome = co_await exchange_request(stream, message);
        // A reply that was read in full is kept even if the limit passed at the same moment. Only
        // a failed exchange is reported as a timeout, in place of the error the abort caused.
        timed_out = watchdog.fired() && !outcome;
    }
    if (timed_out) outcome = base::unexpected(ConnectionError::refused(translate("network-response-timeout")));
    co_await stream.close(settings.timings.close);
    co_return outcome;
}

// An empty result means there is nothing to send on the response channel. The request is taken by
// value because its fields are moved into the message, while connection_task keeps its own copy
// for a retry.
awaitable<std::optional<AuthNetworkResponse>> handle_network_request(NetworkRequest request,
                                                                     std::optional<ServerContext>& context,
                                                                     const ConnectionSettings& settings) {
    // Requests that carry no server go to the one of the context; without one nothing is sent.
    auto round_trip_in_context = [&](protocol::ClientMessage m) -> awaitable<std::optional<RoundTripOutcome>> {
        // The two layers differ: an empty optional means no server is known, while an error inside
        // it means the round trip was tried and failed.
        if (!context) co_return std::nullopt;
        co_return co_await request_round_trip(std::move(m), context->host, context->port, settings);
    };
    auto not_connected = [] { return AuthNetworkResponse{answer::Failed{translate("network-not-connected")}}; };

    // A cancel matters only while connection_task waits to retry. One that arrives with nothing
    // pending ends here without an answer.
    if (std::holds_alternative<request::Cancel>(request)) co_return std::nullopt;
    // Logout brings its own host and port, leaves the context as it was and answers through its
    // own reply channel.
    if (auto* r = std::get_if<request::Logout>(&request)) {
        co_await sign_out(std::move(*r), settings);
        co_return std::nullopt;
    }
    // The refresh uses the server named in the request and does not store it, so it does not
    // prepare the context for later steps.
    if (auto* r = std::get_if<request::RefreshSession>(&request)) {
        protocol::ClientMessage m{client::ResumeSession{std::move(r->refresh_token)}};
        auto o = co_await request_round_trip(std::move(m), r->host, r->port, settings);
        co_return map_session_step_reply(std::move(o));
    }
    if (auto* r = std::get_if<request::Login>(&request)) {
        // Stored before the round trip, so it stays set even when this login fails, and the code
        // request that follows reaches the same server. The host is copied because it is used
        // again below.
        context = ServerContext{r->host, r->port};
        protocol::ClientMessage m{client::LoginWithEmail{std::move(r->email), std::move(r->password)}};
        auto o = co_await request_round_trip(std::move(m), r->host, r->port, settings);
        co_return map_email_step_reply(std::move(o));
    }
    if (auto* r = std::get_if<request::Register>(&request)) {
        context = ServerContext{r->host, r->port};
        protocol::ClientMessage m{client::RegisterEmail{std::move(r->email)}};
        auto o = co_await request_round_trip(std::move(m), r->host, r->port, settings);
        co_return map_registration_step_reply(std::move(o));
    }
    if (auto* r = std::get_if<request::RequestPasswordReset>(&request)) {
        context = ServerContext{r->host, r->port};
        protocol::ClientMessage m{client::RequestPasswordReset{std::move(r->email)}};
        auto o = co_await request_round_trip(std::move(m), r->host, r->port, settings);
        // The flag tells the shared mapping which step the reply belongs to: false for asking for
        // a reset, true for setting the new password.
        co_return map_password_reset_reply(std::move(o), false);
    }
    if (auto* r = std::get_if<request::ResendLoginCode>(&request)) {
        protocol::ClientMessage m{client::ResendLoginCode{std::move(r->email)}};
        auto o = co_await round_trip_in_context(std::move(m));
        if (!o) co_return not_connected();
        co_return map_email_step_reply(std::move(*o));
    }
    if (auto* r = std::get_if<request::SubmitLoginCode>(&request)) {
        protocol::ClientMessage m{client::VerifyLoginCode{std::move(r->email), std::move(r->code), r->keep_login}};
        auto o = co_await round_trip_in_context(std::move(m));
        if (!o) co_return not_connected();
        co_return as_logged_in(map_session_reply(std::move(*o)));
    }
    if (auto* r = std::get_if<request::SubmitRegistrationCode>(&request)) {
        protocol::ClientMessage m{client::VerifyRegistrationCode{std::move(r->email), std::move(r->code)}};
        auto o = co_await round_trip_in_context(std::move(m));
        if (!o) co_return not_connected();
        // The server may answer a correct code with a ticket instead of a session. That case is
        // picked out before the session mapping, and the ticket comes back later in
        // CompleteRegistration.
        if (*o) {
            if (auto* verified = std::get_if<server::RegistrationCodeVerified>(&(*o)->reply))
                co_return answer::RegistrationTicket{std::move(verified->ticket)};
        }
        co_return as_registered(map_session_reply(std::move(*o)));
    }
    if (auto* r = std::get_if<request::CompleteRegistration>(&request)) {
        protocol::ClientMessage m{
            client::CompleteRegistration{std::move(r->ticket), std::move(r->password), r->keep_login}};
        auto o = co_await round_trip_in_context(std::move(m));
        if (!o) co_return not_connected();
        co_return as_registered(map_session_reply(std::move(*o)));
    }
    if (auto* r = std::get_if<request::ResetPassword>(&request)) {
        protocol::ClientMessage m{
            client::ResetPassword{std::move(r->email), std::move(r->code), std::move(r->new_password)}};
        auto o = co_await round_trip_in_context(std::move(m));
        if (!o) co_return not_connected();
        co_return map_password_reset_reply(std::move(*o), true);
    }
    co_return std::nullopt;
}

// Runs for the life of the request channel. The settings are a by-value parameter and so live in
// this coroutine's frame, which keeps the references passed down from here valid.
awaitable<void> connection_task(RequestReceiver requests, engine::Sender<AuthNetworkResponse> responses,
                                std::shared_ptr<std::atomic<bool>> retrying, ConnectionSettings settings) {
    std::optional<ServerContext> context;
    for (;;) {
        // No deadline is given here, so a result without a request means that no more will come,
        // and the task ends.
        auto next = co_await requests.next();
        if (!next.request) co_return;
        NetworkRequest pending = std::move(*next.request);
        for (;;) {
            // Passes a copy, so pending is still whole for the next attempt. Nothing is read from
            // the channel during this call, so a cancel or newer request takes effect only once
            // the attempt is over.
            auto answer = co_await handle_network_request(pending, context, settings);
            if (!answer) break;
            // Read before the answer is moved into the channel on the next line.
            const bool unreachable = std::holds_alternative<answer::Unreachable>(*answer);
            // Every failed attempt sends its answer before the wait starts, so a server that stays
            // away yields one Unreachable answer per attempt. The number of attempts has no limit.
            responses.send(std::move(*answer));
            if (!unreachable) break;
            retrying->store(true);
            // Waits for whichever comes first, the retry time or another request. The flag is true
            // only during this wait and is cleared before the result is examined, so no way out of
            // the loop leaves it set.
            auto waited = co_await requests.next(std::chrono::steady_clock::now() + settings.timings.retry);
            retrying->store(false);
            if (waited.deadline_reached) {
                engine::log::info("Ulmora: retrying the pending request");
                continue;
            }
            if (!waited.request) co_return;
            if (std::holds_alternative<request::Cancel>(*waited.request)) break;
            // A newer request takes the place of the pending one, which is dropped, and is tried
            // at once without waiting out the retry time.
            pending = std::move(*waited.request);
        }
    }
}

}  // namespace tovik::networking
