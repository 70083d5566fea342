// The five reply rules over every AuthError kind, every reply message and the three connection
// error kinds, each outcome produced by a real round trip against the scripted server.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "networking/connection_task.hpp"
#include "tests/networking/fixture.hpp"

namespace tovik::networking::testing {
namespace {

namespace server = protocol::server;
namespace client = protocol::client;
using E = protocol::AuthError;

// A missing value prints as "-" while a present but empty string prints as nothing, so the
// comparison of summaries can tell the two apart.
std::string opt(const std::optional<std::string>& s) { return s ? *s : "-"; }
// Writes the token itself into the summary, so a row checks its value and not just its presence.
// Use it only with made-up tokens, since a failed comparison prints them.
std::string secret(const std::optional<base::SecretString>& s) { return s ? std::string(s->view()) : "-"; }
std::string id(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : "-"; }
// The tables below write error codes as bare numbers. Renumbering AuthErrorCode therefore breaks
// the expected rows even when the rules are unchanged.
int code(AuthErrorCode c) { return static_cast<int>(c); }

// One line per answer with every field the rules decide.
std::string summary(const AuthNetworkResponse& a) {
    // The text built here must match, character for character, what the builders below (email,
    // reg, sess, step, reset) produce. A field added to one side has to be added to the other.
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // The branches are chosen at compile time for each alternative of the answer. The last
            // else takes whatever is left and reads reset_done, ok, error and message, so a new
            // alternative without those fields fails to compile until it gets its own branch.
            if constexpr (std::is_same_v<T, answer::Failed>)
                return "Failed " + v.message;
            else if constexpr (std::is_same_v<T, answer::Unreachable>)
                return "Unreachable";
            else if constexpr (std::is_same_v<T, answer::EmailStep>)
                return fmt::format("Email ok={} status={} error={} pen={} st={}", v.ok, static_cast<int>(v.status),
                                   code(v.error), v.penalties.size(), opt(v.status_text));
            else if constexpr (std::is_same_v<T, answer::RegistrationStep>)
                return fmt::format("Reg ok={} status={} error={}", v.ok, static_cast<int>(v.status), code(v.error));
            else if constexpr (std::is_same_v<T, answer::LoggedIn> || std::is_same_v<T, answer::Registered>) {
                // LoggedIn and Registered print the same text, so a summary cannot show which of
                // the two an answer was.
                const auto& r = v.reply;
                return fmt::format(
                    "Session auth={} error={} st={} msg={} pen={} access={} refresh={} nick={} id={}/{} hw={}",
                    r.authenticated, code(r.error), opt(r.status_text), r.message, r.penalties.size(),
                    secret(r.access_token), secret(r.refresh_token), opt(r.nickname), id(r.player_id), id(r.id_public),
                    r.hardware_blocked);
            } else if constexpr (std::is_same_v<T, answer::SessionStep>) {
                // Unlike the session line, this one has a status and leaves out the message and
                // the hardware flag. A change to either of those in a session step would go
                // unnoticed in the table.
                const auto& r = v.reply;
                return fmt::format("Step status={} error={} auth={} st={} pen={} access={} refresh={} nick={} id={}/{}",
                                   static_cast<int>(r.status), code(r.error), r.authenticated, opt(r.status_text),
                                   r.penalties.size(), secret(r.access_token), secret(r.refresh_token), opt(r.nickname),
                                   id(r.player_id), id(r.id_public));
            } else if constexpr (std::is_same_v<T, answer::RegistrationTicket>)
                return "Ticket";
            else
                return fmt::format("Reset done={} ok={} error={} msg={}", v.reset_done, v.ok, code(v.error),
                                   opt(v.message));
        },
        a);
}

// ---- expected answers ------------------------------------------------------------------------

std::string email(bool ok, int status, int error = 255, int pen = 0, std::string st = "-") {
    // The defaults stand for an answer with no error code (255), no penalties and no status text,
    // so email(false, 2) expects "Email ok=false status=2 error=255 pen=0 st=-".
    return fmt::format("Email ok={} status={} error={} pen={} st={}", ok, status, error, pen, st);
}
std::string reg(bool ok, int status, int error = 255) {
    return fmt::format("Reg ok={} status={} error={}", ok, status, error);
}
// Tokens, nickname and ids are fixed as absent and the hardware flag as false, so this fits only
// answers that carry no session data. The complete session has its own constant, kSessionOk.
std::string sess(bool auth, int error, std::string st = "-", std::string msg = "", int pen = 0) {
    return fmt::format("Session auth={} error={} st={} msg={} pen={} access=- refresh=- nick=- id=-/- hw=false", auth,
                       error, st, msg, pen);
}
// Expected from the AuthOk row: st=V comes from the Vip status, pen=1 from the penalty sent just
// before the reply, and 42 fills both ids because it fits a signed 32-bit number.
const std::string kSessionOk =
    "Session auth=true error=255 st=V msg= pen=1 access=acc refresh=ref nick=nick id=42/42 hw=false";
std::string step(int status, int error = 255, bool auth = false, std::string st = "-", int pen = 0) {
    return fmt::format("Step status={} error={} auth={} st={} pen={} access=- refresh=- nick=- id=-/-", status, error,
                       auth, st, pen);
}
const std::string kStepOk = "Step status=1 error=255 auth=true st=V pen=1 access=acc refresh=ref nick=nick id=42/42";
// `done` tells the two password rules apart: false for the request of a reset, true for the reset
// itself, whether or not it succeeded.
std::string reset(bool done, bool ok, int error = 255, std::string msg = "-") {
    return fmt::format("Reset done={} ok={} error={} msg={}", done, ok, error, msg);
}
// The expected text goes through the same catalogues as the answer, so rewording a message does
// not break a row, but the catalogues must be installed before this is called.
std::string failed(std::string_view key, const locale::FluentArgs& args = {}) { return "Failed " + text(key, args); }
std::string unexpected() { return failed("network-unexpected-response"); }

// The values are used as indexes into Row::expected and into the names in rule_name, so the order
// must be the same in all three places. kRules is the number of rules and not a rule itself.
enum Rule { EmailRule, RegistrationRule, SessionRule, SessionStepRule, ResetRequestRule, ResetRule, kRules };

// A row takes one of three forms: a reply sent after a normal opening, a section that scripts the
// whole connection, or neither, which sends the request to a closed port.
struct Row {
    std::string name;
    std::optional<protocol::ServerMessage> reply;  // none: the section below decides
    std::function<Script()> section;               // for connection errors; none: no server at all
    // One entry per Rule, in enum order. They are functions, so translated text is looked up when
    // a row is compared and not while the table is built.
    std::array<std::function<std::string()>, kRules> expected;
};

// Only the RateLimited rows depend on `retry`; the other refusals leave it at 0.
protocol::ServerMessage refusal(E e, std::uint32_t retry = 0) { return server::AuthFailed{std::move(e), retry}; }

std::vector<Row> rows() {
    auto same = [](std::function<std::string()> f) {
        return std::array<std::function<std::string()>, kRules>{f, f, f, f, f, f};
    };
    // For refusals shown as text. The first four rules give a Failed answer, while the two
    // password rules keep their own answer type and put the text in its message, with error 255.
    auto text_everywhere = [](std::string key) {
        return std::array<std::function<std::string()>, kRules>{[=] { return failed(key); },
                                                                [=] { return failed(key); },
                                                                [=] { return failed(key); },
                                                                [=] { return failed(key); },
                                                                [=] { return reset(false, false, 255, text(key)); },
                                                                [=] { return reset(true, false, 255, text(key)); }};
    };
    using F = std::function<std::string()>;
    std::vector<Row> r;
    // For refusals that become a code. The email step takes its own status and code, the other
    // code-carrying rules share `table_code`, and the session step answers status 2 with no code.
    // The lambdas must capture by value, because they run long after these parameters are gone.
    auto code_row = [&](std::string name, E e, int email_status, int email_error, int table_code) {
        r.push_back(
            {name,
             refusal(e),
             nullptr,
             {F([=] { return email(false, email_status, email_error); }), F([=] { return reg(false, 0, table_code); }),
              F([=] { return sess(false, table_code); }), F([] { return step(2); }),
              F([=] { return reset(false, false, table_code); }), F([=] { return reset(true, false, table_code); })}});
    };
    code_row("InvalidEmail", E{E::InvalidEmail{}}, 0, 0, 0);
    code_row("UnauthorizedDomain", E{E::UnauthorizedDomain{}}, 0, 1, 1);
    // The one refusal in this group whose code depends on the rule: 13 in the email step, 3 in the
    // others that report a code.
    code_row("InvalidCredentials", E{E::InvalidCredentials{}}, 0, 13, 3);
    code_row("AccountLocked", E{E::AccountLocked{}}, 0, 7, 7);
    code_row("WeakPassword", E{E::WeakPassword{}}, 0, 14, 14);
    code_row("PasswordRequired", E{E::PasswordRequired{}}, 0, 15, 15);
    code_row("RegistrationExpired", E{E::RegistrationExpired{}}, 0, 16, 16);
    // Only the session step shows the waiting time, here as the retry text with 90 seconds. The
    // other rules reduce the refusal to code 7, the same code as AccountLocked.
    r.push_back({"RateLimited90",
                 refusal(E{E::RateLimited{}}, 90),
                 nullptr,
                 {F([] { return email(false, 0, 7); }), F([] { return reg(false, 0, 7); }),
                  F([] { return sess(false, 7); }), F([] {
                      return failed("auth-error-retry-after", {{"seconds", 90.0}});
                  }),
                  F([] { return reset(false, false, 7); }), F([] { return reset(true, false, 7); })}});
    // With a retry of 0 there is no time to show, so the session step falls back to the generic
    // text. The other rules answer as they do for 90.
    r.push_back({"RateLimited0",
                 refusal(E{E::RateLimited{}}, 0),
                 nullptr,
                 {F([] { return email(false, 0, 7); }), F([] { return reg(false, 0, 7); }),
                  F([] { return sess(false, 7); }), F([] { return failed("auth-error-generic"); }),
                  F([] { return reset(false, false, 7); }), F([] { return reset(true, false, 7); })}});
    // Three rules pass on the penalty and a status text with the ban: the email step, the session
    // and the session step. Registration and the password rules give just code 5.
    r.push_back({"BannedWithEnd",
                 refusal(E{E::Banned{123}}),
                 nullptr,
                 {F([] { return email(false, 3, 5, 1, "B"); }), F([] { return reg(false, 0, 5); }),
                  F([] { return sess(false, 5, "B", "", 1); }), F([] { return step(3, 5, false, "B", 1); }),
                  F([] { return reset(false, false, 5); }), F([] { return reset(true, false, 5); })}});
    // Same as the row above except for the status text: a ban without an end gives "Bp" where one
    // with an end gives "B".
    r.push_back({"BannedForever",
                 refusal(E{E::Banned{std::nullopt}}),
                 nullptr,
                 {F([] { return email(false, 3, 5, 1, "Bp"); }), F([] { return reg(false, 0, 5); }),
                  F([] { return sess(false, 5, "Bp", "", 1); }), F([] { return step(3, 5, false, "Bp", 1); }),
                  F([] { return reset(false, false, 5); }), F([] { return reset(true, false, 5); })}});
    {
        // An expired session is reported as text by every rule but the session step, which answers
        // status 2 without any text.
        auto t = text_everywhere("session-expired");
        t[SessionStepRule] = [] { return step(2); };
        r.push_back({"SessionExpired", refusal(E{E::SessionExpired{}}), nullptr, t});
    }
    r.push_back({"ServiceUnavailable", refusal(E{E::ServiceUnavailable{}}), nullptr,
                 text_everywhere("auth-error-service-unavailable")});
    r.push_back({"Internal",
                 refusal(E{E::Internal{}}),
                 nullptr,
                 {F([] { return email(false, 0, 9); }), F([] { return reg(false, 0, 9); }),
                  F([] { return sess(false, 9); }), F([] { return failed("auth-error-generic"); }),
                  F([] { return reset(false, false, 9); }), F([] { return reset(true, false, 9); })}});
    // The email step reports this as a status of its own (2) with no error code, where
    // registration, session and the password rules give code 4.
    r.push_back({"EmailNotRegistered",
                 refusal(E{E::EmailNotRegistered{}}),
                 nullptr,
                 {F([] { return email(false, 2); }), F([] { return reg(false, 0, 4); }),
                  F([] { return sess(false, 4); }), F([] { return step(2); }), F([] { return reset(false, false, 4); }),
                  F([] { return reset(true, false, 4); })}});
    // The 2 appears in different fields: registration has it as its status with no error code, the
    // session step as its status too, and the remaining rules as the error code.
    r.push_back({"EmailAlreadyRegistered",
                 refusal(E{E::EmailAlreadyRegistered{}}),
                 nullptr,
                 {F([] { return email(false, 0, 2); }), F([] { return reg(false, 2); }),
                  F([] { return sess(false, 2); }), F([] { return step(2); }), F([] { return reset(false, false, 2); }),
                  F([] { return reset(true, false, 2); })}});
    // A refusal that still counts as authenticated for the session and the session step: auth=true
    // with status text "A", but no tokens, and the penalty that preceded the reply is not passed
    // on.
    r.push_back({"AccountUnderReview",
                 refusal(E{E::AccountUnderReview{}}),
                 nullptr,
                 {F([] { return email(false, 5); }), F([] { return reg(false, 0, 6); }),
                  F([] { return sess(true, 255, "A"); }), F([] { return step(5, 255, true, "A"); }),
                  F([] { return reset(false, false, 6); }), F([] { return reset(true, false, 6); })}});
    {
        // The session rule differs from the plain text case: it gives an unauthenticated session
        // with the text in its message, not a Failed answer. The session step again answers status
        // 2.
        auto t = text_everywhere("auth-error-code-expired");
        t[SessionRule] = [] { return sess(false, 255, "-", text("auth-error-code-expired")); };
        t[SessionStepRule] = [] { return step(2); };
        r.push_back({"CodeExpired", refusal(E{E::CodeExpired{}}), nullptr, t});
    }
    r.push_back({"MachineInUse", refusal(E{E::MachineInUse{}}), nullptr, text_everywhere("auth-error-machine-in-use")});
    r.push_back({"HardwareUnderReview", refusal(E{E::HardwareUnderReview{}}), nullptr,
                 text_everywhere("auth-error-hardware-under-review")});

    r.push_back({"LoginCodeSent",
                 server::LoginCodeSent{},
                 nullptr,
                 {F([] { return email(true, 1, 255, 1); }), F([] { return reg(true, 1); }), F(unexpected),
                  F(unexpected), F([] { return reset(false, true); }), F(unexpected)}});
    // Differs from LoginCodeSent only in the email step, which has status 4 here and 1 there. Both
    // keep the penalty that came before the reply.
    r.push_back({"LoginCodeResent",
                 server::LoginCodeResent{},
                 nullptr,
                 {F([] { return email(true, 4, 255, 1); }), F([] { return reg(true, 1); }), F(unexpected),
                  F(unexpected), F([] { return reset(false, true); }), F(unexpected)}});
    r.push_back({"AuthOk",
                 server::AuthOk{42, "nick", protocol::PlayerStatus::Vip, base::SecretString("acc"),
                                base::SecretString("ref"), 60},
                 nullptr,
                 {F(unexpected), F(unexpected), F([] { return kSessionOk; }), F([] { return kStepOk; }), F(unexpected),
                  F(unexpected)}});
    // Accepted by the reset rule alone. Even the rule for requesting a reset treats it as
    // unexpected.
    r.push_back({"PasswordResetDone",
                 server::PasswordResetDone{},
                 nullptr,
                 {F(unexpected), F(unexpected), F(unexpected), F(unexpected), F(unexpected),
                  F([] { return reset(true, true); })}});
    // This message and ServerStatus are well-formed replies that none of the six rules accepts, so
    // each rule must give the unexpected-response text.
    r.push_back({"RegistrationCodeVerified", server::RegistrationCodeVerified{base::SecretString("t"), 5}, nullptr,
                 same(unexpected)});
    r.push_back({"ServerStatus", server::ServerStatus{false}, nullptr, same(unexpected)});

    // With neither reply nor section, this row adds no connection to the script and its request
    // goes to the closed port.
    r.push_back({"Unreachable", std::nullopt, nullptr, same([] { return std::string("Unreachable"); })});
    // A kick is answered with its reason as Failed text by all six rules, including the password
    // rules, which keep their own answer type for refusals.
    r.push_back({"Refused", std::nullopt,
                 [] { return Script().hello().expect().send(server::Kicked{protocol::KickReason::Banned}); },
                 same([] { return failed("network-kicked-banned"); })});
    // Each rule turns maintenance into its own answer type: a status for the email, registration
    // and session steps, and code 12 for the session and password rules.
    r.push_back({"Maintenance",
                 std::nullopt,
                 [] { return Script().expect().send(server::Rejected{{protocol::RejectReason::Maintenance{}}}); },
                 {F([] { return email(false, 6); }), F([] { return reg(false, 3); }), F([] { return sess(false, 12); }),
                  F([] { return step(6); }), F([] { return reset(false, false, 12); }),
                  F([] { return reset(true, false, 12); })}});
    return r;
}

// Sent before every scripted reply, so the pen= counts show which rules keep penalties (1) and
// which drop them (0).
protocol::Penalty some_penalty() { return {"hack", "r", std::nullopt, 86400, std::nullopt}; }

std::string apply(Rule rule, RoundTripOutcome o) {
    switch (rule) {
        case EmailRule: return summary(map_email_step_reply(std::move(o)));
        case RegistrationRule: return summary(map_registration_step_reply(std::move(o)));
        // A successful result here is a bare reply, so it is wrapped in LoggedIn to go through the
        // same summary as the rest. The error side is already an answer and is printed as it is.
        case SessionRule: {
            auto v = map_session_reply(std::move(o));
            if (v) return summary(answer::LoggedIn{*std::move(v)});
            return summary(v.error());
        }
        case SessionStepRule: return summary(map_session_step_reply(std::move(o)));
        case ResetRequestRule: return summary(map_password_reset_reply(std::move(o), false));
        // Handles ResetRule. The flag is what separates the two password rules and comes back as
        // `done` in the answer.
        default: return summary(map_password_reset_reply(std::move(o), true));
    }
}

class ReplyRuleTest : public ::testing::TestWithParam<Rule> {
protected:
    void SetUp() override { install_catalogues(); }
};

TEST_P(ReplyRuleTest, every_outcome_gives_the_answer_of_the_rule) {
    const auto table = rows();
    // One script serves the whole table. Both loops walk the rows in the same order, so the
    // connections must be added in the order in which the requests are made below; skipping a row
    // in just one loop would pair later rows with the wrong replies.
    Script script;
    for (const auto& row : table) {
        if (row.reply)
            script.connection().hello().expect().send(server::Penalties{{some_penalty()}}).send(*row.reply);
        else if (row.section)
            script.connection().line(row.section().text());
    }
    LoginServer server(script);
    const ClosedPort closed;
    for (const auto& row : table) {
        // Must agree with the conditions in the loop above. A row that scripted no connection but
        // was sent to the server would use up the one meant for a later row.
        const bool reachable = row.reply || row.section;
        // The same request serves every rule, because the mapping functions are given only the
        // outcome and not what was asked.
        auto outcome = run(request_round_trip(client::RegisterEmail{"a@b.c"}, "127.0.0.1",
                                              reachable ? server.port() : closed.port(), settings_for(server)));
        EXPECT_EQ(apply(GetParam(), std::move(outcome)), row.expected[GetParam()]()) << row.name;
    }
}

std::string rule_name(const ::testing::TestParamInfo<Rule>& info) {
    // Indexed by the Rule value, so the names follow the enum's order. GoogleTest accepts only
    // letters, digits and underscores here, and each name must be unique.
    static const char* names[] = {"email_step",   "registration_step", "session",
                                  "session_step", "reset_request",     "reset"};
    return names[info.param];
}

// A new rule has to be listed here to be tested at all. kRules must stay out, since it would index
// one past the end of Row::expected.
INSTANTIATE_TEST_SUITE_P(Rules, ReplyRuleTest,
                         ::testing::Values(EmailRule, RegistrationRule, SessionRule, SessionStepRule, ResetRequestRule,
                                           ResetRule),
                         rule_name);

TEST(ReplyRules, hardware_block_drops_the_refresh_token_of_a_sign_in_but_not_of_a_session_check) {
    // Builds a fresh outcome for each call, because the mapping functions take it over. The
    // trailing `true` is the hardware block, and the id 3000000000 is above 2147483647, the
    // largest signed 32-bit value.
    auto outcome = [] {
        return RoundTripOutcome{RoundTripReply{{},
                                               server::AuthOk{3000000000u, "n", protocol::PlayerStatus::Admin,
                                                              base::SecretString("a"), base::SecretString("r"), 1},
                                               true}};
    };
    auto signed_in = map_session_reply(outcome()).value();
    EXPECT_FALSE(signed_in.refresh_token);
    EXPECT_TRUE(signed_in.hardware_blocked);
    // An id that does not fit a signed 32-bit number is left out, not wrapped to a negative one.
    // The 42 of the AuthOk row fits and is kept in both fields.
    EXPECT_FALSE(signed_in.player_id);
    EXPECT_FALSE(signed_in.id_public);
    EXPECT_EQ(signed_in.status_text, "Ad");
    auto step_answer = std::get<answer::SessionStep>(map_session_step_reply(outcome()));
    // Stops the test if the token is missing, since the next line dereferences it.
    ASSERT_TRUE(step_answer.reply.refresh_token);
    EXPECT_EQ(step_answer.reply.refresh_token->view(), "r");
}

TEST(ReplyRules, unexpected_reply_is_logged_with_its_credentials_masked) {
    install_catalogues();
    // Starts after the catalogues are installed, so that nothing logged during the installation
    // can upset the count of exactly one line.
    engine::log::Capture capture;
    auto a = map_email_step_reply(
        RoundTripReply{{},
                       server::AuthOk{1, "n", protocol::PlayerStatus::Normal, base::SecretString("ACCESS-SECRET"),
                                      base::SecretString("REFRESH-SECRET"), 1},
                       false});
    EXPECT_EQ(summary(a), unexpected());
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    const auto& line = lines[0];
    EXPECT_EQ(line.level, engine::log::Level::error);
    EXPECT_EQ(line.text.rfind("Ulmora: unexpected server message: AuthOk", 0), 0u) << line.text;
    // Both tokens contain this word, so one search covers the access token and the refresh token.
    EXPECT_EQ(line.text.find("SECRET"), std::string::npos) << line.text;
}

TEST(ReplyRules, penalty_times_are_three_hours_behind_utc_and_permanent_without_an_end) {
    install_catalogues();
    // 86400 is midnight UTC at the start of 2 January 1970; three hours earlier is 21:00 on the
    // day before.
    EXPECT_EQ(format_penalty_time(86400), "1970-01-01 21:00");
    EXPECT_EQ(format_penalty_time(0), "1969-12-31 21:00");
    // A negative time is shown like 0. Plain arithmetic on -5 would have given 20:59.
    EXPECT_EQ(format_penalty_time(-5), "1969-12-31 21:00");
    // 951782400 is midnight UTC on 29 February 2000, and the added 10800 seconds cancel the three
    // hours. This checks the leap day of a century year divisible by 400.
    EXPECT_EQ(format_penalty_time(951782400 + 10800), "2000-02-29 00:00");
    // The last field is the end of the penalty; with none, the permanent text takes the place of a
    // time. The missing second field stays missing and gets no substitute text.
    auto shown = format_penalty({"spam", std::nullopt, "e", 86400, std::nullopt});
    EXPECT_EQ(shown, (PenaltyDisplay{"spam", std::nullopt, "e", "1970-01-01 21:00", text("penalty-permanent")}));
}

}  // namespace
}  // namespace tovik::networking::testing
