// The sign-in flow's answers to the login server on a headless app: one table of every answer
// against its starting state, several answers in one frame, completing a sign-in, and the ban
// notice the game client leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/locale/translate.hpp"
#include "tests/ui/login/answer_fixture.hpp"
#include "ui/login/block_overlays.hpp"

namespace tovik::ui::login::testing {
namespace {

using networking::AuthErrorCode;
using networking::PenaltyDisplay;
using platform::MessageBoxKind;
namespace answer = networking::answer;

// Marker values. The table test searches the message boxes for the password, and the log for the
// password and the tokens, so no expected text may contain them. The part of the e-mail before the
// @, ana.souza, is also the nickname expected when a reply brings none.
constexpr const char* kEmail = "ana.souza@gmail.com";
constexpr const char* kPassword = "pw-secret-1";
constexpr const char* kOldToken = "rt-old";
constexpr const char* kOldTicket = "tk-old";
constexpr const char* kOldTip = "an earlier tip";

// The table looks for its reason, "aimbot", among the texts of the penalty overlay.
const PenaltyDisplay kPenalty{"H", "aimbot", std::nullopt, "2026-01-01 10:00", "2026-02-01 10:00"};

// A text as the player sees it: a catalogue key (with the form's e-mail as `email`, and the spam
// hint below it when asked), or a text shown as it came.
struct Txt {
    std::string key{};
    bool email = false;
    bool spam = false;
    bool raw = false;

    // Translates when a check runs, not when the table is built, because the rows exist before any
    // case has made its app. raw is tested first and overrides the other two flags. For
    // mail_spam("code-resent-to") the address is filled into the text and the spam hint is then
    // appended.
    std::string resolve() const {
        if (raw) return key;
        std::string text = email ? locale::translate(key, locale::FluentArgs{{"email", std::string(kEmail)}})
                                 : locale::translate(key);
        return spam ? append_spam_hint(std::move(text)) : text;
    }
};
// These helpers fill Txt by position, in the order key, email, spam, raw. A new bool placed
// between the existing ones would shift the flags without a compile error.
Txt key(const char* k) { return {k}; }
Txt mail(const char* k) { return {k, true}; }
Txt mail_spam(const char* k) { return {k, true, true}; }
Txt spam(const char* k) { return {k, false, true}; }
Txt raw(const char* text) { return {text, false, false, true}; }

// The title is a catalogue key even where the text is raw: error("network-error-title",
// raw("boom")) expects the translated title above the server's own words.
struct BoxExp {
    const char* title = nullptr;
    Txt text{};
    MessageBoxKind kind = MessageBoxKind::Error;
};
BoxExp info(const char* title, Txt text) { return {title, std::move(text), MessageBoxKind::Information}; }
BoxExp error(const char* title, Txt text) { return {title, std::move(text), MessageBoxKind::Error}; }

enum class Overlay { none, penalty, review, maintenance };
// The list need not be complete: each text in it must be found in the overlay, and others may
// stand beside it.
struct OverlayExp {
    Overlay kind = Overlay::none;
    std::vector<Txt> texts{};  // each shown somewhere in the overlay
};

// Where a row starts. The form always holds kEmail, kPassword in both password fields and an
// earlier tip (on the password field unless told otherwise).
struct Start {
    // The defaults describe a request under way on the e-mail form, and a row names just what
    // differs. Rows use designated initialisers, which must follow the order of declaration, so
    // moving a member here can break rows that compile today.
    LoginState state = LoginState::EmailInput;
    bool loading = true;
    bool refreshing = false;
    bool resend_pending = false;
    bool keep_login = false;
    bool register_mode = true;
    bool tip_on_password = true;
    bool ticket = false;        // kOldTicket
    bool held_session = false;  // kOldToken, "Old", 7, 700, persistent and stored
    // Whether a PendingLaunch resource is present when the answer arrives.
    bool launch = false;
};

// A null or empty member is a claim of its own: the session must hold nothing there. It does not
// mean that the check is skipped.
struct SessionExp {
    const char* token = nullptr;
    const char* nickname = nullptr;
    std::optional<std::int32_t> player_id{};
    std::optional<std::uint32_t> public_id{};
    bool persistent = false;
    bool blocked = false;
};
const SessionExp kNoSession{};
// The same values that prepare puts in for held_session. A row that expects this together with
// stored = kOldToken says that the answer touched neither the copy in memory nor the one in the
// store.
const SessionExp kOldSession{kOldToken, "Old", 7, 700u, true};

// kept compares with kOldTip and cleared wants no tip. weak_password wants the translated
// weak-password text and also requires the tip to point at the password, whatever
// error_on_password says.
enum class Tip { kept, cleared, weak_password };

// The defaults say that the answer ended the request, left the form's texts and tip alone, and
// that no session, box, overlay or further state follows. A row lists its departures from that,
// but the test checks every member, so a side effect nobody listed fails the row.
struct Expect {
    // the form
    bool loading = false;
    bool resend_pending = false;
    bool email_kept = true;
    // Covers both password fields. It also decides whether a ticket held at the start is expected
    // to survive, because the form's secrets are wiped together.
    bool passwords_kept = true;
    // Null does not by itself mean that no ticket is expected. A row that starts with kOldTicket
    // and keeps its passwords expects that ticket to remain; naming one here overrides the rule,
    // as for the new "tk-new".
    const char* ticket = nullptr;
    // Not carried over from the start. A row that begins with keep_login and expects it to last
    // has to say so twice; failed_on_the_code_form_goes_back_to_an_empty_e_mail_form leaves it out
    // and so expects it to be reset.
    bool keep_login = false;
    bool register_mode = true;
    bool error_on_password = true;
    Tip tip = Tip::kept;
    // the session
    SessionExp session = kNoSession;
    bool refreshing = false;
    const char* stored = nullptr;  // the credential store's token afterwards
    // what is shown
    std::vector<BoxExp> boxes{};
    OverlayExp overlay{};
    bool retry_toast = false;
    // the flow
    std::optional<LoginState> next{};
    std::size_t cancels = 0;
    // False by default, so a row that starts with a launch expects it to be dropped unless this is
    // set. Unreachable keeps it, because the request is still being retried, and a resumed session
    // keeps it for the launch to use.
    bool launch_left = false;
    // How many SessionReady events the answer produced.
    std::size_t ready = 0;
    bool cooldown_restart = false;
};

// One case of the table. The name becomes part of the googletest name, so it must be unique and
// made of letters, digits and underscores.
struct Row {
    const char* name;
    Start start;
    AuthNetworkResponse answer;
    Expect expect;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// ---- answers -----------------------------------------------------------------------------

AuthNetworkResponse email_step(bool ok, std::uint8_t outcome, AuthErrorCode error = AuthErrorCode::None,
                               std::vector<PenaltyDisplay> penalties = {},
                               std::optional<std::string> status = std::nullopt) {
    // Filled in the order of EmailStep's members, which is not the order of the parameters. The
    // outcome alone does not decide what follows: 4 with resend_pending set is a resend that stays
    // on the code form, while 4 without it moves on to that form.
    return answer::EmailStep{std::move(penalties), std::move(status), ok,
                             static_cast<networking::EmailStepStatus>(outcome), error};
}
AuthNetworkResponse registration_step(bool ok, std::uint8_t outcome, AuthErrorCode error = AuthErrorCode::None) {
    // Here too the form decides the meaning: outcome 1 reads as a first code in an ordinary
    // request and as a code sent again when a resend was pending.
    return answer::RegistrationStep{ok, static_cast<networking::RegistrationStepStatus>(outcome), error};
}
// A code sign-in the server accepted: token "rt-new", player and public id 42, status "Ad".
networking::SessionReply accepted(std::optional<std::string> nickname = "Nick", bool token = true, bool player = true) {
    // Turning off token or player gives a reply that claims success but lacks a part the session
    // needs. The table expects such a reply to end the request and switch register_mode off, with
    // no session taken, no state requested and no Cancel sent.
    networking::SessionReply r;
    r.authenticated = true;
    if (token) r.refresh_token = base::SecretString("rt-new");
    r.nickname = std::move(nickname);
    r.status_text = "Ad";
    if (player) r.player_id = 42;
    r.id_public = 42;
    return r;
}
// The reply's public id is signed while the session's is unsigned. A negative one such as -5 must
// become no id at all, not a large positive number.
networking::SessionReply with_public_id(networking::SessionReply r, std::optional<std::int32_t> id) {
    r.id_public = id;
    return r;
}
// Accepted, but without a token and with the machine marked as blocked. The table expects the
// signed-in state with blocked set and no token in memory, no SessionReady, and a token stored
// earlier left in the store.
networking::SessionReply blocked_reply() {
    networking::SessionReply r = accepted();
    r.refresh_token.reset();
    r.hardware_blocked = true;
    return r;
}
networking::SessionReply refused(AuthErrorCode error, std::string message = {}, std::vector<PenaltyDisplay> penalties = {},
                                 std::optional<std::string> status = std::nullopt) {
    // Leaves authenticated at its default. With AuthErrorCode::None there is no code to translate,
    // so the box is expected to show the server's message as it came.
    networking::SessionReply r;
    r.error = error;
    r.message = std::move(message);
    r.penalties = std::move(penalties);
    r.status_text = std::move(status);
    return r;
}
// Adds penalties to a reply without changing whether it succeeded, so an accepted sign-in can be
// shown to bring both the session and the penalty overlay.
networking::SessionReply with_penalties(networking::SessionReply r, std::string status) {
    r.penalties = {kPenalty};
    r.status_text = std::move(status);
    return r;
}
AuthNetworkResponse logged_in(networking::SessionReply r) { return answer::LoggedIn{std::move(r)}; }
// The same replies serve sign-in and registration; registered_from turns one into the
// registration's own answer.
AuthNetworkResponse registered(networking::SessionReply r) { return networking::registered_from(std::move(r)); }
AuthNetworkResponse session_step(std::uint8_t outcome, bool complete = true,
                                 std::vector<PenaltyDisplay> penalties = {},
                                 std::optional<std::string> status = std::nullopt) {
    // The outcome is cast from a plain number, so the table can also send status values the enum
    // does not name, such as 9, and check that the stored session is refused for them too.
    networking::SessionStepReply r;
    r.status = static_cast<networking::SessionStepStatus>(outcome);
    r.penalties = std::move(penalties);
    r.status_text = std::move(status);
    // Just outcome 1 carries a token and ids. With complete false the nickname is missing, and the
    // table then expects the old session to stay, in memory and in the store, and a waiting launch
    // to be given up.
    if (outcome == 1) {
        r.authenticated = true;
        r.refresh_token = base::SecretString("rt-new");
        if (complete) r.nickname = "Nick";
        r.player_id = 42;
        r.id_public = 42;
    }
    return answer::SessionStep{std::move(r)};
}
// A session step refused with a reason the status has no value for.
AuthNetworkResponse session_refused(networking::SessionStepStatus status, AuthErrorCode error) {
    // Sets the status and the error separately, because the error picks the message: Expired with
    // ConnectedElsewhere says that the session ended elsewhere, while Expired with Internal is
    // reported as a plain expiry.
    networking::SessionStepReply r;
    r.status = status;
    r.error = error;
    return answer::SessionStep{std::move(r)};
}
AuthNetworkResponse reset_step(bool ok, bool done, AuthErrorCode error = AuthErrorCode::None,
                               std::optional<std::string> message = std::nullopt) {
    // done separates the two steps of a reset. An ok answer with done means that the password was
    // changed; an ok answer without it means that a code was sent, or sent again when a resend was
    // pending.
    return answer::PasswordResetStep{std::move(message), done, ok, error};
}

// The two differ in persistent alone. The second is for a sign-in with keep_login set, or for a
// resumed session that was already stored; the first is for one held in memory only.
const SessionExp kNewSession{"rt-new", "Nick", 42, 42u, false};
const SessionExp kNewStored{"rt-new", "Nick", 42, 42u, true};

// ---- the table ---------------------------------------------------------------------------

constexpr auto Email = LoginState::EmailInput;
constexpr auto Code = LoginState::AwaitingCode;
constexpr auto Create = LoginState::CreatePassword;
constexpr auto Reset = LoginState::ResetPassword;
constexpr auto SignedIn = LoginState::LoggedIn;

// How to read a row, by the first one: it starts on the code form with keep_login and a waiting
// launch, and gets Failed{"boom"}. Expected are an emptied e-mail, a cleared tip, one error box
// with the raw text and a request for the e-mail form. From Expect's defaults follow that loading
// is off, keep_login is reset, the passwords stay, the launch is gone and no Cancel is sent.
std::vector<Row> rows() {
    return {
        // A final failure of the connection.
        {"failed_on_the_code_form_goes_back_to_an_empty_e_mail_form",
         {.state = Code, .keep_login = true, .launch = true},
         answer::Failed{"boom"},
         {.email_kept = false, .tip = Tip::cleared, .boxes = {error("network-error-title", raw("boom"))},
          .next = Email}},
        {"failed_with_nothing_in_flight_only_logs",
         {.loading = false, .resend_pending = true, .keep_login = true},
         answer::Failed{"boom"},
         {.keep_login = true}},
        {"failed_during_quick_access_shows_the_error",
         {.loading = false, .refreshing = true, .held_session = true, .launch = true},
         answer::Failed{"boom"},
         {.session = kOldSession, .stored = kOldToken, .boxes = {error("network-error-title", raw("boom"))}}},
        {"unreachable_keeps_everything_in_flight_and_queues_a_toast",
         {.refreshing = true, .launch = true},
         answer::Unreachable{"no route"},
         {.loading = true, .refreshing = true, .retry_toast = true, .launch_left = true}},

        // Sign-in: the e-mail step.
        {"code_sent_moves_to_the_code_form_and_wipes_the_secrets",
         {.ticket = true},
         email_step(true, 1),
         {.passwords_kept = false, .error_on_password = false,
          .boxes = {info("dialog-login", mail_spam("login-code-sent-to"))}, .next = Code}},
        {"code_sent_without_the_address",
         {},
         email_step(true, 0),
         {.passwords_kept = false, .error_on_password = false,
          .boxes = {info("dialog-login", spam("login-code-sent"))}, .next = Code}},
        {"code_resent_after_a_resend_stays_on_the_code_form",
         {.state = Code, .resend_pending = true},
         email_step(true, 4),
         {.boxes = {info("dialog-login", mail_spam("code-resent-to"))}, .cooldown_restart = true}},
        {"previous_session_ended_with_penalties_shows_them_and_moves_on",
         {},
         email_step(true, 4, AuthErrorCode::None, {kPenalty}, "B"),
         {.passwords_kept = false, .error_on_password = false,
          .boxes = {info("dialog-login", mail_spam("login-response-session-refreshed"))},
          .overlay = {Overlay::penalty, {raw("aimbot"), key("penalty-ack-disciplined")}}, .next = Code}},
        {"e_mail_not_registered",
         {},
         email_step(false, 2),
         {.boxes = {error("login-email-not-registered-title", mail("login-email-not-registered"))}}},
        {"banned_shows_the_penalties",
         {},
         email_step(false, 3, AuthErrorCode::AccountBanned, {kPenalty}, "Bp"),
         {.overlay = {Overlay::penalty, {raw("aimbot"), key("penalty-ack-apology")}}}},
        {"under_review_shows_the_review_overlay",
         {},
         email_step(false, 5),
         {.overlay = {Overlay::review, {key("review-message")}}}},
        {"maintenance_on_the_e_mail_step",
         {},
         email_step(false, 6),
         {.overlay = {Overlay::maintenance, {key("maintenance-default-message")}}}},
        {"refused_password",
         {},
         email_step(false, 0, AuthErrorCode::InvalidPassword),
         {.boxes = {error("dialog-error", key("auth-error-invalid-password"))}}},
        {"refusal_without_a_code",
         {},
         email_step(false, 0),
         {.boxes = {error("dialog-error", key("dialog-unknown-error"))}}},
        {"password_required_back_to_the_e_mail_form",
         {.state = Code},
         email_step(false, 0, AuthErrorCode::PasswordRequired),
         {.boxes = {error("dialog-error", key("auth-error-password-required"))}, .next = Email}},

        // Sign-up: the registration step.
        {"registration_code_sent_to_the_address",
         {},
         registration_step(true, 1),
         {.boxes = {info("register-dialog-title", mail_spam("register-code-sent-to"))}, .next = Code}},
        {"registration_code_sent",
         {},
         registration_step(true, 0),
         {.boxes = {info("register-dialog-title", spam("register-code-sent"))}, .next = Code}},
        {"registration_code_resent",
         {.state = Code, .resend_pending = true},
         registration_step(true, 1),
         {.boxes = {info("register-dialog-title", mail_spam("code-resent-to"))}, .cooldown_restart = true}},
        {"e_mail_already_registered",
         {},
         registration_step(false, 2),
         {.boxes = {error("register-email-registered-title", mail("register-email-registered"))}}},
        {"maintenance_on_the_registration_step",
         {},
         registration_step(false, 3),
         {.overlay = {Overlay::maintenance, {key("maintenance-default-message")}}}},
        {"registration_refused",
         {},
         registration_step(false, 0, AuthErrorCode::RateLimited),
         {.boxes = {error("dialog-error", key("auth-error-rate-limited"))}}},
        {"registration_refused_without_a_code",
         {},
         registration_step(false, 0),
         {.boxes = {error("dialog-error", key("dialog-unknown-error"))}}},

        // The code of a sign-in.
        {"signed_in_and_kept",
         {.state = Code, .keep_login = true},
         logged_in(accepted()),
         {.keep_login = true, .register_mode = false, .session = kNewStored, .stored = "rt-new", .next = SignedIn,
          .cancels = 1, .ready = 1}},
        {"signed_in_without_a_nickname_takes_the_e_mails_local_part",
         {.state = Code},
         logged_in(accepted(std::nullopt)),
         {.register_mode = false, .session = {"rt-new", "ana.souza", 42, 42u, false}, .next = SignedIn, .cancels = 1,
          .ready = 1}},
        // No public id to show: the account panel then has no id row and no copy button.
        {"signed_in_with_a_negative_public_id_holds_none",
         {.state = Code},
         logged_in(with_public_id(accepted(), -5)),
         {.register_mode = false, .session = {"rt-new", "Nick", 42, std::nullopt, false}, .next = SignedIn,
          .cancels = 1, .ready = 1}},
        {"signed_in_without_a_public_id_holds_none",
         {.state = Code},
         logged_in(with_public_id(accepted(), std::nullopt)),
         {.register_mode = false, .session = {"rt-new", "Nick", 42, std::nullopt, false}, .next = SignedIn,
          .cancels = 1, .ready = 1}},
        {"signed_in_with_penalties_shows_them",
         {.state = Code},
         logged_in(with_penalties(accepted(), "Ad")),
         {.register_mode = false, .session = {"rt-new", "Nick", 42, 42u, false}, .overlay = {Overlay::penalty, {raw("aimbot")}},
          .next = SignedIn, .cancels = 1, .ready = 1}},
        {"signed_in_on_a_blocked_machine",
         {.state = Code, .keep_login = true, .held_session = true},
         logged_in(blocked_reply()),
         {.keep_login = true, .register_mode = false, .session = {nullptr, "Nick", 42, 42u, false, true},
          .stored = kOldToken, .next = SignedIn, .cancels = 1}},
        {"signed_in_without_a_token_only_ends_the_request",
         {.state = Code},
         logged_in(accepted("Nick", false)),
         {.register_mode = false}},
        {"signed_in_without_a_player_id_only_ends_the_request",
         {.state = Code},
         logged_in(accepted("Nick", true, false)),
         {.register_mode = false}},
        {"code_of_a_banned_account",
         {.state = Code},
         logged_in(refused(AuthErrorCode::AccountBanned, {}, {kPenalty}, "B")),
         {.overlay = {Overlay::penalty, {raw("aimbot"), key("penalty-ack-disciplined")}}}},
        {"code_during_maintenance_with_the_servers_text",
         {.state = Code},
         logged_in(refused(AuthErrorCode::Maintenance, "Back at 18:00")),
         {.overlay = {Overlay::maintenance, {raw("Back at 18:00")}}}},
        {"code_during_maintenance_without_a_text",
         {.state = Code},
         logged_in(refused(AuthErrorCode::Maintenance)),
         {.overlay = {Overlay::maintenance, {key("maintenance-default-message")}}}},
        {"code_needs_a_password",
         {.state = Code},
         logged_in(refused(AuthErrorCode::PasswordRequired)),
         {.boxes = {error("dialog-error", key("auth-error-password-required"))}, .next = Email}},
        {"wrong_code",
         {.state = Code},
         logged_in(refused(AuthErrorCode::InvalidCode)),
         {.boxes = {error("code-invalid-title", key("auth-error-invalid-code"))}}},
        {"code_refusal_without_a_code_shows_the_servers_text",
         {.state = Code},
         logged_in(refused(AuthErrorCode::None, "This code has expired.")),
         {.boxes = {error("code-invalid-title", raw("This code has expired."))}}},

        // Completing a registration.
        {"registered_and_signed_in",
         {.state = Create, .ticket = true},
         registered(accepted()),
         {.passwords_kept = false, .register_mode = false, .error_on_password = false, .session = kNewSession,
          .next = SignedIn, .cancels = 1, .ready = 1}},
        {"registered_on_a_blocked_machine",
         {.state = Create},
         registered(blocked_reply()),
         {.passwords_kept = false, .register_mode = false, .error_on_password = false,
          .session = {nullptr, "Nick", 42, 42u, false, true}, .next = SignedIn, .cancels = 1}},
        {"registration_of_a_banned_account_shows_no_penalty_rows",
         {.state = Create},
         registered(refused(AuthErrorCode::AccountBanned, {}, {kPenalty}, "B")),
         {.overlay = {Overlay::penalty, {key("penalty-ack-disciplined")}}}},
        {"registration_during_maintenance",
         {.state = Create},
         registered(refused(AuthErrorCode::Maintenance)),
         {.overlay = {Overlay::maintenance, {key("maintenance-default-message")}}}},
        {"weak_password_points_the_tip_at_the_password",
         {.state = Create, .tip_on_password = false},
         registered(refused(AuthErrorCode::WeakPassword)),
         {.tip = Tip::weak_password}},
        {"registration_expired_starts_over",
         {.state = Create, .ticket = true},
         registered(refused(AuthErrorCode::RegistrationExpired)),
         {.passwords_kept = false, .error_on_password = false,
          .boxes = {error("dialog-error", key("auth-error-registration-expired"))}, .next = Email}},
        {"registration_refused_on_the_create_password_form",
         {.state = Create, .ticket = true},
         registered(refused(AuthErrorCode::Internal)),
         {.ticket = kOldTicket, .boxes = {error("dialog-error", key("auth-error-internal"))}}},
        {"registration_code_refused_on_the_code_form",
         {.state = Code},
         registered(refused(AuthErrorCode::InvalidCode)),
         {.boxes = {error("code-invalid-title", key("auth-error-invalid-code"))}}},
        {"registration_refused_without_a_code_shows_the_servers_text",
         {.state = Code},
         registered(refused(AuthErrorCode::None, "Refused.")),
         {.boxes = {error("code-invalid-title", raw("Refused."))}}},

        // The stored session, at quick access or before a launch.
        {"expired_session_is_forgotten_everywhere",
         {.loading = false, .refreshing = true, .held_session = true, .launch = true},
         session_step(2),
         {.boxes = {error("session-expired-title", key("session-expired"))}, .next = Email}},
        {"refused_session_of_code_zero",
         {.loading = false, .refreshing = true, .held_session = true},
         session_step(0),
         {.boxes = {error("session-expired-title", key("session-expired"))}, .next = Email}},
        {"resumed_stored_session_is_stored_again_and_handed_to_the_launch",
         {.refreshing = true, .held_session = true, .launch = true},
         session_step(1),
         {.loading = true, .session = {"rt-new", "Nick", 42, 42u, true}, .stored = "rt-new", .next = SignedIn,
          .cancels = 1, .launch_left = true, .ready = 1}},
        {"resumed_unstored_session_stays_unstored",
         {.loading = false, .refreshing = true},
         session_step(1),
         {.session = kNewSession, .next = SignedIn, .cancels = 1, .ready = 1}},
        {"resumed_session_without_a_nickname_abandons_the_launch",
         {.loading = false, .refreshing = true, .held_session = true, .launch = true},
         session_step(1, false),
         {.session = kOldSession, .stored = kOldToken, .cancels = 1}},
        {"penalised_at_quick_access_signs_in_without_an_overlay",
         {.loading = false, .refreshing = true, .held_session = true},
         session_step(3, true, {kPenalty}, "B"),
         {.session = kOldSession, .stored = kOldToken, .next = SignedIn, .cancels = 1}},
        {"penalised_before_a_launch_shows_the_penalties",
         {.state = SignedIn, .loading = false, .refreshing = true, .held_session = true, .launch = true},
         session_step(3, true, {kPenalty}, "Bp"),
         {.session = kOldSession, .stored = kOldToken,
          .overlay = {Overlay::penalty, {raw("aimbot"), key("penalty-ack-apology")}}, .cancels = 1}},
        {"signed_in_elsewhere_ends_the_session",
         {.loading = false, .refreshing = true, .held_session = true, .launch = true},
         session_refused(networking::SessionStepStatus::Expired, AuthErrorCode::ConnectedElsewhere),
         {.boxes = {error("session-ended-title", key("session-connected-elsewhere"))}, .next = Email}},
        {"expired_with_another_error_is_still_expired",
         {.loading = false, .refreshing = true, .held_session = true},
         session_refused(networking::SessionStepStatus::Expired, AuthErrorCode::Internal),
         {.boxes = {error("session-expired-title", key("session-expired"))}, .next = Email}},
        {"an_unnamed_status_byte_refuses_the_stored_session",
         {.loading = false, .refreshing = true, .held_session = true},
         session_step(9),
         {.boxes = {error("session-expired-title", key("session-expired"))}, .next = Email}},
        {"an_unnamed_status_byte_signed_in_elsewhere_ends_the_session",
         {.loading = false, .refreshing = true, .held_session = true},
         session_refused(static_cast<networking::SessionStepStatus>(4), AuthErrorCode::ConnectedElsewhere),
         {.boxes = {error("session-ended-title", key("session-connected-elsewhere"))}, .next = Email}},
        {"under_review_before_a_launch_shows_the_review_overlay",
         {.loading = false, .refreshing = true, .held_session = true, .launch = true},
         session_step(5),
         {.session = kOldSession, .stored = kOldToken, .overlay = {Overlay::review, {key("review-message")}},
          .next = SignedIn, .cancels = 1}},
        {"under_review_while_signed_in_without_a_launch",
         {.state = SignedIn, .loading = false, .refreshing = true, .held_session = true},
         session_step(5),
         {.session = kOldSession, .stored = kOldToken, .cancels = 1}},
        {"maintenance_before_a_launch_keeps_the_state_and_the_connection",
         {.loading = false, .refreshing = true, .held_session = true, .launch = true},
         session_step(6),
         {.session = kOldSession, .stored = kOldToken,
          .overlay = {Overlay::maintenance, {key("maintenance-default-message")}}}},

        // The registration code was right.
        {"ticket_replaces_the_held_one_and_asks_for_a_password",
         {.state = Code, .ticket = true},
         answer::RegistrationTicket{base::SecretString("tk-new")},
         {.ticket = "tk-new", .next = Create}},

        // Password reset.
        {"password_changed",
         {.state = Reset, .ticket = true},
         reset_step(true, true),
         {.passwords_kept = false, .register_mode = false, .error_on_password = false,
          .boxes = {info("password-reset-title", key("password-reset-done"))}, .next = Email}},
        {"password_changed_while_a_resend_was_pending",
         {.state = Reset, .resend_pending = true},
         reset_step(true, true),
         {.passwords_kept = false, .register_mode = false, .error_on_password = false,
          .boxes = {info("password-reset-title", key("password-reset-done"))}, .next = Email}},
        {"reset_code_resent",
         {.state = Reset, .resend_pending = true},
         reset_step(true, false),
         {.boxes = {info("password-reset-title", mail_spam("code-resent-to"))}, .cooldown_restart = true}},
        {"reset_code_sent",
         {},
         reset_step(true, false),
         {.boxes = {info("password-reset-title", mail_spam("password-reset-code-sent"))}, .next = Reset}},
        {"reset_during_maintenance_ignores_the_servers_text",
         {},
         reset_step(false, false, AuthErrorCode::Maintenance, "Back at 18:00"),
         {.overlay = {Overlay::maintenance, {key("maintenance-default-message")}}}},
        {"reset_to_a_weak_password",
         {.state = Reset, .tip_on_password = false},
         reset_step(false, true, AuthErrorCode::WeakPassword),
         {.tip = Tip::weak_password}},
        {"reset_refused",
         {},
         reset_step(false, false, AuthErrorCode::EmailNotFound),
         {.boxes = {error("dialog-error", key("auth-error-email-not-found"))}}},
        {"reset_refused_with_the_servers_text",
         {.state = Reset},
         reset_step(false, true, AuthErrorCode::None, "This code has expired."),
         {.boxes = {error("dialog-error", raw("This code has expired."))}}},
        {"reset_refused_without_any_text",
         {.state = Reset},
         reset_step(false, true),
         {.boxes = {error("dialog-error", key("dialog-unknown-error"))}}},
    };
}

class Answers : public ::testing::TestWithParam<Row> {};

// Brings the app to the row's start. The state is entered first because entering runs a whole
// frame; the fields set after it are then exactly what the answer's frame begins with.
void prepare(AnswerApp& w, const Start& s) {
    // EmailInput is taken as the state of a fresh app, so no change is requested for it.
    if (s.state != LoginState::EmailInput) w.enter(s.state);
    LoginFormData& f = w.form();
    f.email = kEmail;
    f.password = base::SecretString(kPassword);
    f.password_confirm = base::SecretString(kPassword);
    f.validation_error = kOldTip;
    f.error_on_password = s.tip_on_password;
    f.loading = s.loading;
    f.resend_pending = s.resend_pending;
    f.keep_login = s.keep_login;
    f.register_mode = s.register_mode;
    if (s.ticket) f.registration_ticket = base::SecretString(kOldTicket);
    SessionData& d = w.session();
    d.refreshing = s.refreshing;
    // The token goes into memory and into the credential store, so a row can tell an answer that
    // forgets the session in both places from one that clears just one of them.
    if (s.held_session) {
        d.refresh_token = base::SecretString(kOldToken);
        d.nickname = "Old";
        d.player_id = 7;
        d.public_id = 700u;
        d.persistent = true;
        save_session(w.backends(), base::SecretString(kOldToken), 7, "Old");
    }
    if (s.launch) w.world().insert_resource(games::PendingLaunch{});
}

// One line per box, so a single comparison of two lists covers the kind, the title, the text, the
// number of boxes and their order. The recorder gives a style number, so the expected kind is
// converted to one as well.
std::string box_line(MessageBoxKind kind, const std::string& title, const std::string& text) {
    return std::to_string(platform::message_box_style(kind)) + " | " + title + " | " + text;
}

// Prepares the app, empties the request channel, delivers one answer in one frame and then
// compares the form, the session, the screen and the flow with the row. No further frame runs, so
// what is checked is what this answer did directly, with the next state still pending.
TEST_P(Answers, change_the_form_the_session_and_the_screen_as_listed) {
    const Row& row = GetParam();
    const Expect& x = row.expect;
    AnswerApp w;
    prepare(w, row.start);
    (void)w.sent();

    w.answer({row.answer});

    // The form.
    const LoginFormData& f = w.form();
    EXPECT_EQ(f.loading, x.loading);
    EXPECT_EQ(f.resend_pending, x.resend_pending);
    EXPECT_EQ(f.email, x.email_kept ? kEmail : "");
    EXPECT_EQ(f.password.view(), x.passwords_kept ? kPassword : "");
    EXPECT_EQ(f.password_confirm.view(), x.passwords_kept ? kPassword : "");
    // The ticket a row names comes first, then the one it started with if the passwords are kept,
    // otherwise none. registration_expired_starts_over starts with kOldTicket and wipes the
    // passwords, so none is expected; registration_refused_on_the_create_password_form keeps them
    // and still holds kOldTicket.
    const char* ticket = x.ticket ? x.ticket : (row.start.ticket && x.passwords_kept ? kOldTicket : nullptr);
    if (ticket) {
        ASSERT_TRUE(f.registration_ticket);
        EXPECT_EQ(f.registration_ticket->view(), ticket);
    } else {
        EXPECT_FALSE(f.registration_ticket);
    }
    EXPECT_EQ(f.keep_login, x.keep_login);
    EXPECT_EQ(f.register_mode, x.register_mode);
    // The weak-password rows start with the tip pointing elsewhere, so a true here can only have
    // come from the answer.
    EXPECT_EQ(f.error_on_password, x.tip == Tip::weak_password ? true : x.error_on_password);
    switch (x.tip) {
        case Tip::kept: EXPECT_EQ(f.validation_error, std::optional<std::string>(kOldTip)); break;
        case Tip::cleared: EXPECT_EQ(f.validation_error, std::nullopt); break;
        case Tip::weak_password:
            EXPECT_EQ(f.validation_error, locale::translate("auth-error-weak-password"));
            break;
    }

    // The session, in memory and in the credential store.
    const SessionData& d = w.session();
    // Both sides become optional strings first: an absent token must not be dereferenced, and a
    // null pointer must not be turned into a string.
    EXPECT_EQ(d.refresh_token ? std::optional<std::string>(d.refresh_token->view()) : std::nullopt,
              x.session.token ? std::optional<std::string>(x.session.token) : std::nullopt);
    EXPECT_EQ(d.nickname, x.session.nickname ? std::optional<std::string>(x.session.nickname) : std::nullopt);
    EXPECT_EQ(d.player_id, x.session.player_id);
    EXPECT_EQ(d.public_id, x.session.public_id);
    EXPECT_EQ(d.persistent, x.session.persistent);
    EXPECT_EQ(d.blocked, x.session.blocked);
    EXPECT_EQ(d.refreshing, x.refreshing);
    // Checked apart from the session in memory because the two can differ: the sign-in on a
    // blocked machine holds no token in memory yet leaves "rt-old" in the store.
    EXPECT_EQ(w.stored_token(), x.stored ? std::optional<std::string>(x.stored) : std::nullopt);

    // Boxes, overlays and toasts.
    std::vector<std::string> expected_boxes;
    for (const BoxExp& b : x.boxes)
        expected_boxes.push_back(box_line(b.kind, locale::translate(b.title), b.text.resolve()));
    std::vector<std::string> shown;
    // Waits for the expected number of boxes and then a moment longer. A row that expects none
    // therefore still notices one that arrives late.
    for (const auto& b : w.settled_boxes(x.boxes.size())) {
        std::string line = std::to_string(b.style) + " | " + b.title + " | " + b.text;
        EXPECT_EQ(line.find(kPassword), std::string::npos) << "a secret reached a box";
        shown.push_back(std::move(line));
    }
    EXPECT_EQ(shown, expected_boxes);

    // All three kinds are counted in every row, so an overlay of the wrong kind fails even when
    // the right one is there too.
    EXPECT_EQ(w.count<PenaltyModal>(), x.overlay.kind == Overlay::penalty ? 1u : 0u);
    EXPECT_EQ(w.count<AccountReviewModal>(), x.overlay.kind == Overlay::review ? 1u : 0u);
    EXPECT_EQ(w.count<MaintenanceLoginModal>(), x.overlay.kind == Overlay::maintenance ? 1u : 0u);
    // Texts are gathered from all three kinds so that the search below need not know which one is
    // shown; the counts above have already settled that.
    std::vector<std::string> overlay_texts = w.texts_under<PenaltyModal>();
    for (auto& t : w.texts_under<AccountReviewModal>()) overlay_texts.push_back(t);
    for (auto& t : w.texts_under<MaintenanceLoginModal>()) overlay_texts.push_back(t);
    for (const Txt& t : x.overlay.texts)
        EXPECT_NE(std::find(overlay_texts.begin(), overlay_texts.end(), t.resolve()), overlay_texts.end())
            << "the overlay lacks \"" << t.resolve() << "\"";

    const auto& toasts = w.world().resource<NotificationQueue>()->entries;
    // Unreachable is the one answer in the table that queues a toast. Its 15 seconds are the same
    // wait that the log line in AnswerLog names.
    if (x.retry_toast) {
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0].message, locale::translate("network-retrying", locale::FluentArgs{{"seconds", 15.0}}));
        EXPECT_EQ(toasts[0].duration, 5.0f);
        EXPECT_EQ(toasts[0].kind, NotificationType::Error);
    } else {
        EXPECT_TRUE(toasts.empty());
    }

    // The flow.
    EXPECT_EQ(w.next(), x.next);
    // sent empties the channel, so it is called once and both checks use the result. Equal totals
    // show that nothing but Cancel went out.
    const auto requests = w.sent();
    EXPECT_EQ(w.cancels(requests), x.cancels);
    EXPECT_EQ(requests.size(), x.cancels) << "only Cancel is ever sent";
    EXPECT_EQ(w.launch_pending(), x.launch_left);
    // The app is new for each row, so the event queue's next id is the number of events sent in
    // this row.
    EXPECT_EQ(w.session_ready_count(), x.ready);
    EXPECT_EQ(w.world().resource<ResendCooldown>()->restart, x.cooldown_restart);

    // No secret reaches the log.
    for (const auto& line : w.log.lines()) {
        // The capture is made before the app and lives as long as the fixture, so lines written
        // while the row was being prepared are searched as well.
        EXPECT_EQ(line.text.find(kPassword), std::string::npos) << line.text;
        for (const char* secret : {kOldToken, "rt-new", kOldTicket, "tk-new"})
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryAnswer, Answers, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing is in flight in a fresh app, and both answers must still leave a line in the log: the
// final failure as an error, the retried one as a warning.
TEST(AnswerLog, names_the_failure_and_the_retry) {
    AnswerApp w;
    w.answer({answer::Failed{"refused by the server"}, answer::Unreachable{"no route to host"}});
    EXPECT_TRUE(w.log.contains(engine::log::Level::error, "Network error: refused by the server"));
    EXPECT_TRUE(w.log.contains(engine::log::Level::warning, "Server unreachable, retrying in 15 s: no route to host"));
}

// ---- several answers in one frame --------------------------------------------------------

TEST(AnswersInOneFrame, a_failure_after_a_success_finds_nothing_in_flight) {
    AnswerApp w;
    w.form().email = kEmail;
    w.form().loading = true;
    // The success ends the request before the failure is handled, so the failure takes the same
    // path as the row failed_with_nothing_in_flight_only_logs.
    w.answer({email_step(true, 1), answer::Failed{"late"}});
    // Waiting for one box and then a little longer shows that the failure added no second one.
    const auto boxes = w.settled_boxes(1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, locale::translate("dialog-login"));
    // The success's state request stands: the failure was not on the code form when the frame began.
    EXPECT_EQ(w.next(), LoginState::AwaitingCode);
}

TEST(AnswersInOneFrame, are_handled_in_order_and_the_last_state_request_wins) {
    AnswerApp w;
    w.enter(LoginState::AwaitingCode);
    w.form().email = kEmail;
    w.form().loading = true;
    // The retry's toast, then the retried request's answer, then a ticket: each sees what the
    // one before it left.
    w.answer({answer::Unreachable{"down"}, registration_step(true, 1),
              answer::RegistrationTicket{base::SecretString("tk-1")}});
    // The toast comes from the first answer. The second then ends the loading that Unreachable had
    // left on and shows the one box. The ticket is handled last, so its request for CreatePassword
    // is the one left pending.
    EXPECT_EQ(w.world().resource<NotificationQueue>()->entries.size(), 1u);
    EXPECT_FALSE(w.form().loading);
    EXPECT_EQ(w.next(), LoginState::CreatePassword);
    EXPECT_EQ(w.settled_boxes(1).size(), 1u);
    // The state moves in the next frame, and the answers are not handled again.
    w.app.update();
    EXPECT_EQ(w.current(), LoginState::CreatePassword);
    EXPECT_EQ(w.world().resource<NotificationQueue>()->entries.size(), 1u);
    // Still one toast and one box after another frame: each event has to be read once, even if the
    // queue still holds it.
    EXPECT_EQ(w.settled_boxes(1).size(), 1u);
}

TEST(AnswersInOneFrame, one_toast_per_unreachable_answer) {
    AnswerApp w;
    // Unreachable does not end a request, so loading is still set when the second answer is
    // handled and also afterwards.
    w.form().loading = true;
    w.answer({answer::Unreachable{"a"}, answer::Unreachable{"b"}});
    EXPECT_EQ(w.world().resource<NotificationQueue>()->entries.size(), 2u);
    EXPECT_TRUE(w.form().loading);
}

TEST(AnswersInOneFrame, a_session_check_answered_twice_hands_the_launch_one_session_each) {
    AnswerApp w;
    // The launch must outlast the first answer, or the second would find none waiting. The first
    // answer also ends refreshing, so the second is handled although no check is marked as under
    // way any more.
    w.world().insert_resource(games::PendingLaunch{});
    w.session().refreshing = true;
    w.answer({session_step(1), session_step(1)});
    EXPECT_EQ(w.session_ready_count(), 2u);
    EXPECT_TRUE(w.launch_pending());
}

// ---- completing a sign-in ----------------------------------------------------------------

struct SignInBench {
    // Calls complete_sign_in directly, without running a frame. The event queue and the state
    // request are the bench's own, so they record what the calls did and nothing else; the app
    // lends its credential store and its client.
    AnswerApp w;
    engine::Events<games::SessionReady> ready_events;
    engine::NextState<LoginState> next;

    // The session data stays with the caller, so a case can prepare it and examine it in place.
    // Each call makes a new writer on the same queue, so ready_events counts over all calls on one
    // bench.
    void complete(SessionData& data, SignInSession session, bool keep) {
        engine::EventWriter<games::SessionReady> ready(&ready_events);
        complete_sign_in(std::move(session), keep, data, w.backends(), *w.world().resource<networking::NetworkClient>(),
                         next, ready);
    }
};

// Short secrets live inside the object, so the bytes of a SessionData placed here show whether
// an old token was wiped, without reading memory that was given back.
struct RawSession {
    alignas(SessionData) unsigned char bytes[sizeof(SessionData)];
    // Builds the object inside the byte array. Nothing destroys it automatically, so whoever calls
    // make must also call the destructor.
    SessionData* make() { return ::new (static_cast<void*>(bytes)) SessionData(); }
    // Looks at the whole object, not just at the token's place in it. Reading it through unsigned
    // char is allowed for an object of any type, and a result equal to the end means that the text
    // was not found.
    bool holds(std::string_view text) const {
        return std::search(std::begin(bytes), std::end(bytes), text.begin(), text.end()) != std::end(bytes);
    }
};

TEST(CompleteSignIn, a_second_sign_in_wipes_the_old_token_before_taking_the_new_one) {
    SignInBench b;
    RawSession slot;
    SessionData* data = slot.make();
    // The old token has 14 characters and the new one has 4. Copying "rt-2" over it without wiping
    // would change the beginning and leave "12345" at the end, which the second search catches;
    // the first search catches a buffer that was not touched at all.
    data->refresh_token = base::SecretString("rt-first-12345");  // longer than the new one
    b.complete(*data, SignInSession{base::SecretString("rt-2"), "Ana", std::nullopt, std::nullopt, 5}, false);
    EXPECT_EQ(data->refresh_token->view(), "rt-2");
    EXPECT_FALSE(slot.holds("first")) << "a part of the old token is left in the buffer";
    EXPECT_FALSE(slot.holds("12345"));
    // Ends the object that make placed in the bytes, after the last look at them.
    data->~SessionData();
}

// Starts with every flag set, so the checks separate what a sign-in replaces from what it leaves.
// The token, nickname, player id, status and refreshing are overwritten; public_id, persistent and
// blocked stay as they were.
TEST(CompleteSignIn, keeps_what_the_new_session_does_not_name) {
    SignInBench b;
    SessionData data;
    data.refresh_token = base::SecretString("rt-a");
    data.public_id = 900u;
    data.persistent = true;  // stored by an earlier sign-in
    data.blocked = true;
    data.refreshing = true;
    data.status = "Ad";
    // The members are, in order, the token, nickname, status, public id and player id. The two
    // empty ones are treated differently: a missing status clears the old one, while a missing
    // public id keeps the 900 from before.
    b.complete(data, SignInSession{base::SecretString("rt-b"), "Ana", std::nullopt, std::nullopt, 5}, false);
    EXPECT_EQ(data.public_id, 900u) << "a session without a public id keeps the one before it";
    EXPECT_TRUE(data.persistent) << "keep false never unsets persistent";
    EXPECT_TRUE(data.blocked) << "only clear resets blocked";
    EXPECT_FALSE(data.refreshing);
    EXPECT_EQ(data.status, std::nullopt);
    EXPECT_EQ(data.nickname, "Ana");
    EXPECT_EQ(data.player_id, 5);
    EXPECT_EQ(b.w.stored_token(), std::nullopt) << "keep false stores nothing";
    EXPECT_EQ(b.next.pending(), LoginState::LoggedIn);
    EXPECT_EQ(b.ready_events.next_id(), 1u) << "one SessionReady, also with no launch waiting";
    // The sign-in itself sends one Cancel, also when called outside a frame.
    EXPECT_EQ(b.w.cancels(b.w.sent()), 1u);
}

// First a store that works, where the token, player id and nickname can be read back, then one
// that fails, where the sign-in must still be completed.
TEST(CompleteSignIn, a_kept_session_is_stored_even_when_the_store_refuses) {
    SignInBench b;
    SessionData data;
    b.complete(data, SignInSession{base::SecretString("rt-k"), "Ana", "Ad", 31u, 5}, true);
    EXPECT_EQ(b.w.stored_token(), "rt-k");
    // Reads the record back from the store under the key the fixture uses, so this checks what was
    // written, not what data holds.
    auto stored = load_session(b.w.backends(), kGameKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->player_id, 5);
    EXPECT_EQ(stored->nickname, "Ana");
    EXPECT_TRUE(data.persistent);
    EXPECT_EQ(data.public_id, 31u);
    EXPECT_EQ(data.status, "Ad");

    // A store that refuses: the session is still taken and counts as kept.
    b.w.store->fail(platform::fake::CredentialOp::write, platform::CredentialErrorKind::platform_failure);
    b.w.store->fail(platform::fake::CredentialOp::admit, platform::CredentialErrorKind::platform_failure);
    SessionData other;
    b.complete(other, SignInSession{base::SecretString("rt-l"), "Bia", std::nullopt, std::nullopt, 6}, true);
    EXPECT_EQ(other.refresh_token->view(), "rt-l");
    // persistent follows from the keep argument, not from whether the write succeeded.
    EXPECT_TRUE(other.persistent);
    // One event from each of the two calls on this bench; the failing store does not hold back the
    // second.
    EXPECT_EQ(b.ready_events.next_id(), 2u);
}

TEST(CompleteSignIn, a_closed_request_channel_drops_the_cancel_quietly) {
    SignInBench b;
    // Destroying the receiver closes the channel while the client still holds the sending end. The
    // Cancel then has nowhere to go, and the sign-in must reach the token and the state request
    // all the same.
    b.w.requests.reset();
    SessionData data;
    b.complete(data, SignInSession{base::SecretString("rt-c"), "Ana", std::nullopt, std::nullopt, 5}, false);
    EXPECT_EQ(data.refresh_token->view(), "rt-c");
    EXPECT_EQ(b.next.pending(), LoginState::LoggedIn);
}

// ---- the ban notice ----------------------------------------------------------------------

struct NoticeCase {
    // One notice and the overlay it must bring. The status decides both the kind of overlay and
    // the sentence named by text_key; the number of penalties decides just the rows.
    const char* name;
    std::string status;
    std::size_t penalties;
    Overlay overlay;
    const char* text_key;  // shown in the overlay
};
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class PendingBanNotice : public ::testing::TestWithParam<NoticeCase> {};

// Puts a notice into the app as a resource, the way it waits to be picked up, and checks the
// overlay it turns into. No answer from the server is involved.
TEST_P(PendingBanNotice, shows_one_overlay_once) {
    const NoticeCase& c = GetParam();
    AnswerApp w;
    BanNotice notice{c.status, {}};
    // Each penalty gets its own reason, reason-0, reason-1 and so on, so a missing row can be told
    // apart from one shown twice.
    for (std::size_t i = 0; i < c.penalties; ++i)
        notice.penalties.push_back({"H", "reason-" + std::to_string(i), std::nullopt, 86400 + i, 172800});
    w.world().insert_resource(games::PendingBanModal{notice});
    // The second frame is there to catch a notice that was not used up: it would bring another
    // overlay, and the counts below would be 2.
    w.app.update();
    w.app.update();
    // Showing the notice removes the resource, which is what keeps it from being shown again.
    EXPECT_EQ(w.world().resource<games::PendingBanModal>(), nullptr);
    EXPECT_EQ(w.count<PenaltyModal>(), c.overlay == Overlay::penalty ? 1u : 0u);
    EXPECT_EQ(w.count<AccountReviewModal>(), c.overlay == Overlay::review ? 1u : 0u);
    std::vector<std::string> texts = w.texts_under<PenaltyModal>();
    for (auto& t : w.texts_under<AccountReviewModal>()) texts.push_back(t);
    EXPECT_NE(std::find(texts.begin(), texts.end(), locale::translate(c.text_key)), texts.end());
    if (c.overlay == Overlay::penalty) {
        for (std::size_t i = 0; i < c.penalties; ++i)
            EXPECT_NE(std::find(texts.begin(), texts.end(), "reason-" + std::to_string(i)), texts.end());
        // Times are shown three hours behind UTC, as the server's penalties are.
        const std::string date = format_penalty_date("1970-01-01 21:00");
        // The first penalty starts at 86400 seconds, which is 1970-01-02 00:00 UTC; three hours
        // earlier is 1970-01-01 21:00. The i added to later penalties is a matter of seconds and
        // does not change the minute shown. Without penalties there is no date to look for.
        if (c.penalties > 0) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), date), texts.end()) << date;
        }
    } else {
        // The review row carries two penalties, and the review overlay must not list them.
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "reason-0"), texts.end());
    }
}

// The status is compared with its case: "A" is a review but "a" is not, and "B" gives a different
// sentence from "b". "Bp" and "Bb" count as the same kind of ban. The last row shows that an empty
// status without penalties still brings the penalty overlay, with the same sentence as the
// lower-case ones.
INSTANTIATE_TEST_SUITE_P(
    Statuses, PendingBanNotice,
    ::testing::Values(NoticeCase{"review_whatever_the_penalties", "A", 2, Overlay::review, "review-message"},
                      NoticeCase{"ban_without_end_written_bb", "Bb", 1, Overlay::penalty, "penalty-ack-apology"},
                      NoticeCase{"ban_without_end", "Bp", 1, Overlay::penalty, "penalty-ack-apology"},
                      NoticeCase{"ban_with_end", "B", 2, Overlay::penalty, "penalty-ack-disciplined"},
                      NoticeCase{"lower_case_b", "b", 1, Overlay::penalty, "penalty-ack-new-person"},
                      NoticeCase{"lower_case_a_is_no_review", "a", 1, Overlay::penalty, "penalty-ack-new-person"},
                      NoticeCase{"empty_status_and_no_penalties", "", 0, Overlay::penalty, "penalty-ack-new-person"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovik::ui::login::testing
