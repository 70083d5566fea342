/*
 * Turns each answer of the login server into changes of the form, the session and the sign-in
 * state. poll_network_responses builds one AnswerContext per run and passes the answers in turn to
 * handle_auth_response, which picks the on_answer overload for the answer's type. An overload that
 * settles a request clears its in-flight flag, then shows a box or an overlay or requests the next
 * state. Successful sign-ins meet in complete_sign_in, or in enter_blocked_session for blocked
 * hardware. State requests go through ctx.next, while ctx.current and ctx.launch_pending keep the
 * values read at the start.
 */
#include "ui/login/auth_answers.hpp"

#include <array>
#include <chrono>
#include <utility>
#include <variant>
#include <vector>

#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "networking/errors.hpp"
#include "networking/timings.hpp"
#include "platform/message_box.hpp"
#include "ui/login/account_switch.hpp"
#include "ui/login/block_overlays.hpp"
#include "ui/login/plugin.hpp"

namespace tovik::ui::login {
namespace {

namespace log = engine::log;
namespace answer = networking::answer;
using networking::AuthErrorCode;
using networking::EmailStepStatus;
using networking::RegistrationStepStatus;
using networking::SessionStepStatus;
using platform::MessageBoxKind;

// Handed to the retry toast. It is set apart from the wait named in the toast's text, so the two
// may differ.
constexpr float kRetryToastSeconds = 5.0f;

// Every log line of the answer handling, in one place.
namespace lines {
constexpr std::string_view kNetworkError = "Network error: {}";
constexpr std::string_view kUnreachable = "Server unreachable, retrying in {} s: {}";
}  // namespace lines

// Indexed by the numeric value of AuthErrorCode, so the order is part of the lookup: value 3 gives
// auth-error-invalid-code, and 16, the last, gives auth-error-registration-expired. A key put in
// the middle would shift the text of each code after it.
constexpr std::array<std::string_view, 17> kAuthErrorKeys{
    "auth-error-invalid-email",    "auth-error-unauthorized-domain", "auth-error-email-registered",
    "auth-error-invalid-code",     "auth-error-email-not-found",     "auth-error-account-banned",
    "auth-error-under-review",     "auth-error-rate-limited",        "auth-error-email-send-failed",
    "auth-error-internal",         "auth-error-connected-elsewhere", "auth-error-comm-banned",
    "auth-error-maintenance",      "auth-error-invalid-password",    "auth-error-weak-password",
    "auth-error-password-required", "auth-error-registration-expired",
};

// The wait before the connection repeats a request, in whole seconds.
std::int64_t retry_seconds() {
    // Reads default-constructed timings, not those of a running client. The cast cuts off
    // fractions, so 2500 ms would be told as 2 s.
    return std::chrono::duration_cast<std::chrono::seconds>(networking::NetworkTimings{}.retry).count();
}

std::string tr(std::string_view key) { return locale::translate(key); }
// Uses the address the form holds at the time of the call, so the text must be built before
// anything clears the e-mail.
std::string tr_email(std::string_view key, const LoginFormData& form) {
    return locale::translate(key, locale::FluentArgs{{"email", form.email}});
}

// The title is a translation key, but the text is shown as given: callers translate it first or
// pass the server's own message. The box is asynchronous, so the handling goes on without waiting
// for the player.
void box(std::string_view title_key, std::string text, MessageBoxKind kind) {
    platform::show_message_box_async(tr(title_key), std::move(text), kind);
}
void info_box(std::string_view title_key, std::string text) {
    box(title_key, std::move(text), MessageBoxKind::Information);
}
void error_box(std::string_view title_key, std::string text) { box(title_key, std::move(text), MessageBoxKind::Error); }

void send_cancel(const networking::NetworkClient& client) {
    (void)client.requests.send(networking::request::Cancel{});  // a closed channel drops it
}

// Removes the resource only. ctx.launch_pending is a copy taken earlier and still tells whether a
// launch was waiting.
void drop_pending_launch(engine::Commands& commands) { commands.remove_resource<games::PendingLaunch>(); }

// The ticket is wiped while the optional still holds it, as it can't be reached after the reset.
// The e-mail stays, because sign_in_nickname may need it afterwards, and callers clear
// error_on_password themselves. A second call finds no ticket and skips that part.
void wipe_form_secrets(LoginFormData& form) {
    form.password.wipe();
    form.password_confirm.wipe();
    if (form.registration_ticket) {
        form.registration_ticket->wipe();
        form.registration_ticket.reset();
    }
}

// The refusal's own text, else `fallback`.
std::string error_text_or(AuthErrorCode error, std::string fallback) {
    // A code within the key table wins over the fallback: code 7 gives the rate-limit text, code
    // 17 the fallback.
    if (auto key = auth_error_key(error)) return tr(*key);
    return fallback;
}

// Step answers that pass {} get the default text; sign-in and registration replies pass their own
// message.
std::string maintenance_text(std::string_view message) {
    return message.empty() ? tr("maintenance-default-message") : std::string(message);
}

// The answer's nickname, else the e-mail up to its first at sign (all of it without one).
std::string sign_in_nickname(const std::optional<std::string>& nickname, const LoginFormData& form) {
    // A nickname that is present but empty is used as it is; only a missing one leads to the
    // e-mail.
    if (nickname) return *nickname;
    // Without an at sign, find gives npos, which substr takes as "up to the end": "player1@mail"
    // becomes "player1", and "player1" stays whole.
    return form.email.substr(0, form.email.find('@'));
}

// The connection carries the public id as a signed number; a negative one is not an id.
std::optional<std::uint32_t> public_id_of(const std::optional<std::int32_t>& id) {
    // The sign is tested before the cast, since -1 would otherwise become 4294967295 and pass for
    // an id. Zero is kept.
    if (!id || *id < 0) return std::nullopt;
    return static_cast<std::uint32_t>(*id);
}

// Common end of a successful resend in the e-mail, registration and password-reset steps. No state
// is requested, so the player stays on the form that asked for the code.
void resend_answer(AnswerContext& ctx, std::string_view title_key) {
    ctx.cooldown.restart = true;
    info_box(title_key, append_spam_hint(tr_email("code-resent-to", ctx.form)));
}

// A request that will not be answered any more: nothing is in flight, no launch follows, and a
// code form waiting for it goes back to the e-mail form.
void lost_request(AnswerContext& ctx) {
    // Both flags go down, as the lost request may have come from the form or from the resume of a
    // stored session.
    ctx.form.loading = false;
    ctx.session.refreshing = false;
    drop_pending_launch(ctx.commands);
    // Other forms keep their input, so the player can try again from there.
    if (ctx.current == LoginState::AwaitingCode) {
        ctx.form.email.clear();
        ctx.form.keep_login = false;
        ctx.form.validation_error.reset();
        ctx.next.set(LoginState::EmailInput);
    }
}

void on_answer(AnswerContext& ctx, const answer::Failed& a) {
    log::error(lines::kNetworkError, a.message);
    // Read before lost_request, which clears both flags; read afterwards it would be false every
    // time and the box would never appear.
    const bool in_flight = ctx.form.loading || ctx.session.refreshing;
    // A lost resend must not leave its mark behind, or the next successful step would be reported
    // as a resent code.
    ctx.form.resend_pending = false;
    lost_request(ctx);
    if (in_flight) error_box("network-error-title", a.message);
}

// The request will be repeated, so unlike Failed this clears no flag, keeps the pending launch and
// requests no state.
void on_answer(AnswerContext& ctx, const answer::Unreachable& a) {
    const std::int64_t seconds = retry_seconds();
    log::warn(lines::kUnreachable, seconds, a.message);
    ctx.notifications.push({locale::translate("network-retrying",
                                              locale::FluentArgs{{"seconds", static_cast<double>(seconds)}}),
                            kRetryToastSeconds, NotificationType::Error});
}

// The text of the information box of an e-mail step that sent a code.
std::string code_sent_text(EmailStepStatus status, const LoginFormData& form) {
    // The step has succeeded by now, so statuses that read like refusals only vary the wording
    // here. Maintenance and values without a case share the return after the switch.
    switch (status) {
        case EmailStepStatus::Denied: return tr("login-code-sent");
        case EmailStepStatus::CodeSent: return tr_email("login-code-sent-to", form);
        case EmailStepStatus::EmailNotRegistered: return tr_email("login-response-email-not-registered", form);
        case EmailStepStatus::Banned: return tr("login-response-banned");
        case EmailStepStatus::CodeResent: return tr_email("login-response-session-refreshed", form);
        case EmailStepStatus::UnderReview: return tr("login-response-under-review");
        case EmailStepStatus::Maintenance: break;
    }
    return tr("auth-error-maintenance");
}

// Settles a request for a login code. A first code leads to AwaitingCode, a repeated one only
// restarts the cooldown, and a refusal is told by a box or an overlay. Refusals keep the current
// state, except that PasswordRequired under one of the last three statuses requests the e-mail
// form.
void on_answer(AnswerContext& ctx, const answer::EmailStep& a) {
    ctx.form.loading = false;
    // Taken and cleared in one step, before success is looked at, so a refused resend doesn't
    // carry its mark over to the next answer.
    const bool resend = std::exchange(ctx.form.resend_pending, false);
    if (a.ok && resend) return resend_answer(ctx, "dialog-login");
    if (a.ok) {
        // Penalties may come along with a sent code. The overlay is shown, and the sign-in still
        // goes on to the code form.
        if (!a.penalties.empty()) spawn_penalty_modal(ctx.commands, ctx.theme, a.penalties, a.status_text);
        std::string message = code_sent_text(a.status, ctx.form);
        // The sign-in goes on by code from here, so the passwords and any held ticket are wiped
        // before the state changes.
        wipe_form_secrets(ctx.form);
        ctx.form.error_on_password = false;
        info_box("dialog-login", append_spam_hint(std::move(message)));
        ctx.next.set(LoginState::AwaitingCode);
        return;
    }
    switch (a.status) {
        case EmailStepStatus::EmailNotRegistered:
            error_box("login-email-not-registered-title", tr_email("login-email-not-registered", ctx.form));
            break;
        case EmailStepStatus::Banned: spawn_penalty_modal(ctx.commands, ctx.theme, a.penalties, a.status_text); break;
        case EmailStepStatus::UnderReview: spawn_review_modal(ctx.commands, ctx.theme, tr("review-message")); break;
        case EmailStepStatus::Maintenance:
            spawn_maintenance_modal(ctx.commands, ctx.theme, maintenance_text({}));
            break;
        // In a refusal these statuses name no cause, so the error code picks the text.
        case EmailStepStatus::Denied:
        case EmailStepStatus::CodeSent:
        case EmailStepStatus::CodeResent:
            error_box("dialog-error", error_text_or(a.error, tr("dialog-unknown-error")));
            if (a.error == AuthErrorCode::PasswordRequired) ctx.next.set(LoginState::EmailInput);
            break;
    }
}

// Follows the same path as the e-mail step, but a sent code leaves the passwords and the ticket in
// the form; they are wiped when the Registered answer succeeds.
void on_answer(AnswerContext& ctx, const answer::RegistrationStep& a) {
    ctx.form.loading = false;
    const bool resend = std::exchange(ctx.form.resend_pending, false);
    if (a.ok && resend) return resend_answer(ctx, "register-dialog-title");
    if (a.ok) {
        // Only CodeSent names the address; any other status of a successful step gets the general
        // text.
        std::string message = a.status == RegistrationStepStatus::CodeSent ? tr_email("register-code-sent-to", ctx.form)
                                                                            : tr("register-code-sent");
        info_box("register-dialog-title", append_spam_hint(std::move(message)));
        ctx.next.set(LoginState::AwaitingCode);
        return;
    }
    switch (a.status) {
        case RegistrationStepStatus::EmailRegistered:
            error_box("register-email-registered-title", tr_email("register-email-registered", ctx.form));
            break;
        case RegistrationStepStatus::Maintenance:
            spawn_maintenance_modal(ctx.commands, ctx.theme, maintenance_text({}));
            break;
        // CodeSent arrives here with ok false, so it is handled like a plain denial.
        case RegistrationStepStatus::Denied:
        case RegistrationStepStatus::CodeSent:
            error_box("dialog-error", error_text_or(a.error, tr("dialog-unknown-error")));
            break;
    }
}

// The common end of a successful code sign-in or registration: blocked, signed in with a session,
// or (without the session's fields) nothing more.
void sign_in_with(AnswerContext& ctx, const networking::SessionReply& r) {
    std::string nickname = sign_in_nickname(r.nickname, ctx.form);
    // Tested before the token, so a token that comes with a blocked reply is neither taken over
    // nor stored.
    if (r.hardware_blocked) {
        enter_blocked_session(r.player_id, public_id_of(r.id_public), std::move(nickname), ctx.session, ctx.client,
                              ctx.next);
        return;
    }
    if (!r.refresh_token || !r.player_id) return;
    // The form's keep_login decides about storing here; a resumed session goes by its own
    // persistent flag instead.
    complete_sign_in(SignInSession{*r.refresh_token, std::move(nickname), r.status_text, public_id_of(r.id_public),
                                   *r.player_id},
                     ctx.form.keep_login, ctx.session, ctx.backends, ctx.client, ctx.next, ctx.ready);
}

// Settles a sign-in by code. Success goes through sign_in_with; a refusal is told by its error
// code, and only PasswordRequired leaves the current form.
void on_answer(AnswerContext& ctx, const answer::LoggedIn& a) {
    const networking::SessionReply& r = a.reply;
    ctx.form.loading = false;
    if (r.authenticated) {
        ctx.form.register_mode = false;
        // Penalties do not stop an authenticated reply: the overlay is shown and the sign-in is
        // completed as well.
        if (!r.penalties.empty()) spawn_penalty_modal(ctx.commands, ctx.theme, r.penalties, r.status_text);
        return sign_in_with(ctx, r);
    }
    switch (r.error) {
        case AuthErrorCode::AccountBanned: spawn_penalty_modal(ctx.commands, ctx.theme, r.penalties, r.status_text); break;
        case AuthErrorCode::Maintenance:
            spawn_maintenance_modal(ctx.commands, ctx.theme, maintenance_text(r.message));
            break;
        case AuthErrorCode::PasswordRequired:
            error_box("dialog-error", tr("auth-error-password-required"));
            ctx.next.set(LoginState::EmailInput);
            break;
        // Codes without a case of their own take the key table's text first and the server's
        // message only when there is none.
        default: error_box("code-invalid-title", error_text_or(r.error, r.message)); break;
    }
}

// Settles a registration. The secrets are wiped on success and when the registration has expired.
// Other refusals leave them in the form, so a weak password can be replaced while the ticket is
// still held.
void on_answer(AnswerContext& ctx, const answer::Registered& a) {
    const networking::SessionReply& r = a.reply;
    ctx.form.loading = false;
    if (r.authenticated) {
        ctx.form.register_mode = false;
        wipe_form_secrets(ctx.form);
        ctx.form.error_on_password = false;
        return sign_in_with(ctx, r);
    }
    switch (r.error) {
        case AuthErrorCode::AccountBanned: spawn_penalty_modal(ctx.commands, ctx.theme, {}, r.status_text); break;
        case AuthErrorCode::Maintenance:
            spawn_maintenance_modal(ctx.commands, ctx.theme, maintenance_text(r.message));
            break;
        case AuthErrorCode::WeakPassword:
            // Told inside the form instead of a box, and no state is requested, so the player can
            // type another password at once.
            ctx.form.validation_error = tr("auth-error-weak-password");
            ctx.form.error_on_password = true;
            break;
        case AuthErrorCode::RegistrationExpired:
            // The expired registration can't be completed, so its ticket goes together with the
            // passwords and the player starts again from the e-mail form.
            wipe_form_secrets(ctx.form);
            ctx.form.error_on_password = false;
            error_box("dialog-error", tr("auth-error-registration-expired"));
            ctx.next.set(LoginState::EmailInput);
            break;
        default:
            // The refusal can reach the password form or the code form, and the title follows the
            // one that was showing. Without a known current state the code title is used.
            error_box(ctx.current == LoginState::CreatePassword ? "dialog-error" : "code-invalid-title",
                      error_text_or(r.error, r.message));
            break;
    }
}

// The stored session is gone for good: forgotten here and in the credential store.
void end_stored_session(AnswerContext& ctx, std::string_view title_key, std::string_view text_key) {
    // Both copies have to go: with the stored one left behind, the refused session could be taken
    // up again later.
    clear_session(ctx.backends, kGameKey);
    session::reset_session_data(ctx.session);
    drop_pending_launch(ctx.commands);
    ctx.next.set(LoginState::EmailInput);
    error_box(title_key, tr(text_key));
}

// A stored session the server no longer accepts. The step's status has no value of its own for an
// account signed in elsewhere: that refusal is told by its error.
void end_refused_session(AnswerContext& ctx, AuthErrorCode error) {
    if (error == AuthErrorCode::ConnectedElsewhere)
        return end_stored_session(ctx, "session-ended-title", "session-connected-elsewhere");
    end_stored_session(ctx, "session-expired-title", "session-expired");
}

// Settles the resume of a stored session. Expired and unnamed statuses end it. Banned and
// UnderReview leave the session data alone and still lead to the signed-in state. Maintenance and
// an incomplete Resumed drop the launch and request no state.
void on_answer(AnswerContext& ctx, const answer::SessionStep& a) {
    const networking::SessionStepReply& r = a.reply;
    // Cleared before the switch, so that each of the early returns leaves the session no longer
    // refreshing.
    ctx.session.refreshing = false;
    switch (r.status) {
        case SessionStepStatus::Expired: return end_refused_session(ctx, r.error);
        case SessionStepStatus::Resumed:
            // All three fields are needed, and the nickname has no fallback here, unlike in
            // sign_in_with. With a token and a player id alone the launch is dropped and the held
            // session is not replaced.
            if (r.refresh_token && r.nickname && r.player_id) {
                // Passing the persistent flag as `keep` means the new token is saved only for a
                // session that was stored before.
                complete_sign_in(SignInSession{*r.refresh_token, *r.nickname, r.status_text,
                                               public_id_of(r.id_public), *r.player_id},
                                 ctx.session.persistent, ctx.session, ctx.backends, ctx.client, ctx.next, ctx.ready);
            } else {
                drop_pending_launch(ctx.commands);
                send_cancel(ctx.client);
            }
            return;
        case SessionStepStatus::Banned:
            cancel_pending_launch_and_disconnect(ctx);
            // launch_pending was copied when the handling began, so it is still true although the
            // launch has just been dropped. If no launch was waiting, the ban shows no overlay
            // here.
            if (ctx.launch_pending) spawn_penalty_modal(ctx.commands, ctx.theme, r.penalties, r.status_text);
            return;
        case SessionStepStatus::UnderReview:
            cancel_pending_launch_and_disconnect(ctx);
            if (ctx.launch_pending) spawn_review_modal(ctx.commands, ctx.theme, tr("review-message"));
            return;
        case SessionStepStatus::Maintenance:
            drop_pending_launch(ctx.commands);
            spawn_maintenance_modal(ctx.commands, ctx.theme, maintenance_text({}));
            return;
    }
    // A byte the status does not name (0 among them) refuses the stored session all the same.
    end_refused_session(ctx, r.error);
}

// The ticket stays in the form while the player chooses a password; wipe_form_secrets removes it
// once the registration succeeds or expires.
void on_answer(AnswerContext& ctx, const answer::RegistrationTicket& a) {
    ctx.form.loading = false;
    ctx.form.registration_ticket = a.ticket;  // a held ticket is wiped by the assignment
    ctx.next.set(LoginState::CreatePassword);
}

// One answer type serves two steps of the reset: with reset_done the new password is in place,
// without it ok means that a code was sent.
void on_answer(AnswerContext& ctx, const answer::PasswordResetStep& a) {
    ctx.form.loading = false;
    const bool resend = std::exchange(ctx.form.resend_pending, false);
    // Tested before the resend case, so a finished reset is not reported as a resent code even if
    // the resend mark was still set.
    if (a.ok && a.reset_done) {
        wipe_form_secrets(ctx.form);
        ctx.form.error_on_password = false;
        ctx.form.register_mode = false;
        info_box("password-reset-title", tr("password-reset-done"));
        ctx.next.set(LoginState::EmailInput);
        return;
    }
    if (a.ok && resend) return resend_answer(ctx, "password-reset-title");
    if (a.ok) {
        info_box("password-reset-title", append_spam_hint(tr_email("password-reset-code-sent", ctx.form)));
        ctx.next.set(LoginState::ResetPassword);
        return;
    }
    switch (a.error) {
        case AuthErrorCode::Maintenance:
            spawn_maintenance_modal(ctx.commands, ctx.theme, tr("maintenance-default-message"));
            break;
        case AuthErrorCode::WeakPassword:
            ctx.form.validation_error = tr("auth-error-weak-password");
            ctx.form.error_on_password = true;
            break;
        default:
            // The texts are tried in this order: the code's own, the server's message, the general
            // unknown-error text.
            error_box("dialog-error", error_text_or(a.error, a.message ? *a.message : tr("dialog-unknown-error")));
            break;
    }
}

}  // namespace

std::string append_spam_hint(std::string text) {
    text += "\n\n";
    text += locale::translate("code-check-spam");
    return text;
}

std::optional<std::string_view> auth_error_key(AuthErrorCode error) {
    // The unsigned cast turns a negative value into a huge one, so one bound check covers both
    // ends: 16 still has a key, 17 has none.
    const auto value = static_cast<std::size_t>(error);
    if (value >= kAuthErrorKeys.size()) return std::nullopt;
    return kAuthErrorKeys[value];
}

void complete_sign_in(SignInSession session, bool keep, SessionData& data, const SessionBackends& backends,
                      const networking::NetworkClient& client, engine::NextState<LoginState>& next,
                      engine::EventWriter<games::SessionReady>& ready) {
    // Storing comes first because it reads the token and the nickname, which the assignments below
    // move out of `session`.
    if (keep) {
        // The store reports its own failures; the session is taken either way.
        save_session(backends, session.refresh_token, session.player_id, session.nickname);
        data.persistent = true;
    }
    if (data.refresh_token) {
        data.refresh_token->wipe();
        data.refresh_token.reset();
    }
    data.refresh_token = std::move(session.refresh_token);
    data.player_id = session.player_id;
    // An answer without a public id leaves the one held before in place.
    if (session.public_id) data.public_id = session.public_id;
    data.nickname = std::move(session.nickname);
    data.status = std::move(session.status);
    data.refreshing = false;
    send_cancel(client);
    // The state and the event come last, when the session's fields are already filled in.
    next.set(LoginState::LoggedIn);
    ready.send(games::SessionReady{});
}

void enter_blocked_session(std::optional<std::int32_t> player_id, std::optional<std::uint32_t> public_id,
                           std::string nickname, SessionData& data, const networking::NetworkClient& client,
                           engine::NextState<LoginState>& next) {
    // The reset must come first, since it would otherwise undo the fields set below.
    session::reset_session_data(data);
    data.player_id = player_id;
    data.public_id = public_id;
    data.nickname = std::move(nickname);
    data.blocked = true;
    send_cancel(client);
    next.set(LoginState::LoggedIn);
}

void cancel_pending_launch_and_disconnect(AnswerContext& ctx) {
    drop_pending_launch(ctx.commands);
    send_cancel(ctx.client);
    // A missing current state counts as not signed in, so the request is made then too.
    if (ctx.current != LoginState::LoggedIn) ctx.next.set(LoginState::LoggedIn);
}

// The overload is chosen at compile time for each alternative of the variant, so a new answer type
// needs an on_answer that accepts it.
void handle_auth_response(AnswerContext& ctx, const networking::AuthNetworkResponse& answer) {
    std::visit([&](const auto& a) { on_answer(ctx, a); }, answer);
}

void poll_network_responses(engine::Commands commands, engine::Res<networking::NetworkClient> client,
                            engine::EventReader<networking::AuthNetworkResponse> answers,
                            engine::ResMut<LoginFormData> form, engine::ResMut<SessionData> session,
                            std::optional<engine::Res<engine::State<LoginState>>> current,
                            engine::ResMut<engine::NextState<LoginState>> next, engine::Res<UiTheme> theme,
                            engine::EventWriter<games::SessionReady> ready,
                            engine::ResMut<NotificationQueue> notifications,
                            std::optional<engine::Res<games::PendingLaunch>> pending_launch,
                            engine::ResMut<ResendCooldown> cooldown, engine::Res<SessionStorage> storage) {
    const networking::AuthNetworkResponse* first = answers.next();
    if (!first) return;  // nothing arrived: nothing is marked changed
    // Kept in a local variable because ctx holds only a reference to it, which must stay valid for
    // the whole loop.
    const SessionBackends backends = storage->backends();
    AnswerContext ctx{commands,
                      *client,
                      *form,
                      *session,
                      *notifications,
                      *cooldown,
                      current ? std::optional<LoginState>((*current)->get()) : std::nullopt,
                      *next,
                      *theme,
                      ready,
                      pending_launch.has_value(),
                      backends};
    // `first` is already taken from the reader, so the loop starts with it. With two answers in
    // one run, the second still sees the old ctx.current; a state requested by the first is known
    // only to ctx.next.
    for (const auto* a = first; a; a = answers.next()) handle_auth_response(ctx, *a);
}

void show_pending_ban_modal(engine::Commands commands, engine::Res<UiTheme> theme,
                            std::optional<engine::Res<games::PendingBanModal>> pending) {
    if (!pending) return;
    // Refers into the resource, so the notice must be read before the removal at the end.
    const BanNotice& notice = (*pending)->notice;
    if (notice.status == "A") {
        spawn_review_modal(commands, *theme, locale::translate("review-message"));
    } else {
        // The notice's raw entries go through format_penalty, so the overlay gets the same kind of
        // records as from a server answer.
        std::vector<networking::PenaltyDisplay> shown;
        shown.reserve(notice.penalties.size());
        for (const BanNoticePenalty& p : notice.penalties)
            shown.push_back(networking::format_penalty(
                protocol::Penalty{p.category, p.reason, p.evidence, p.created_at_unix_s, p.ban_until_unix_s}));
        // The client writes "Bb" for a ban without end; the overlay knows it as "Bp".
        spawn_penalty_modal(commands, *theme, shown,
                            notice.status == "Bb" ? std::string("Bp") : notice.status);
    }
    commands.remove_resource<games::PendingBanModal>();
}

void add_answer_systems(engine::App& app) {
    // The session swap is ordered after the tab clicks, so within one update a click is handled
    // before the swap looks at the tab.
    app.add_systems(engine::Update,
                    engine::systems(poll_network_responses, show_pending_ban_modal, replace_quick_access_on_token_loss,
                                    handle_background_tab_clicks,
                                    engine::system(swap_session_on_tab_change).after(handle_background_tab_clicks))
                        .when_inputs_change()
                        .in_set(LoginSystems::SignInFlow));
    app.add_systems(engine::Update, engine::system(handle_switch_account_click).when_inputs_change().in_set(LoginSystems::AccountAndOverlays));
}

}  // namespace tovik::ui::login
