/*
 * Judges what the player typed into the sign-in forms and turns an accepted form into a request on
 * the connection's channel. validate_email returns a text key, which show_form_error turns into
 * the form's message; the submits write their own password refusals into the same LoginFormData
 * fields. Each submit stops at its first failed check, and sets `loading` once its request is
 * sent. Message boxes get finished, translated text and are shown asynchronously, so no submit
 * waits for the player.
 */
#include "ui/login/flow_checks.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/utf8.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/library.hpp"
#include "platform/message_box.hpp"
#include "platform/named_mutex.hpp"
#include "protocol/password.hpp"
#include "ui/login/terms_modal.hpp"

namespace tovik::ui::login {
namespace {

// These are text keys as well as results: show_form_error compares the key it is given with
// kEmailBadDomain to decide on the warning box, so a caller must pass on what validate_email
// returned.
constexpr std::string_view kEmailEmpty = "login-email-empty";
constexpr std::string_view kEmailInvalid = "login-email-invalid";
constexpr std::string_view kEmailBadDomain = "login-email-bad-domain";

// The full lower-case mapping of the root locale, so the answer never depends on the player's
// locale. A domain is short, so ICU's 32-bit lengths hold it; text ICU cannot convert is compared
// as typed (and then matches no provider).
std::string lower_case(std::string_view text) {
    // The bound comes before the narrowing to int32_t. Text beyond 1024 bytes could not equal an
    // accepted domain even when lowered, so returning it as typed loses no match.
    if (text.size() > 1024) return std::string(text);
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode err = U_ZERO_ERROR;
    // No UTF-8 byte yields more than one UTF-16 unit, so one unit a byte plus the terminator
    // always fits: "é" is two bytes and one unit.
    std::vector<UChar> utf16(text.size() + 1);
    int32_t n16 = 0;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &n16, text.data(), length, 0xFFFD, nullptr,
                         &err);
    if (U_FAILURE(err)) return std::string(text);

    // Lower-casing can lengthen text: U+0130 becomes "i" and a combining dot, two units for one.
    // Three units for each, plus a terminator, leave room for that.
    std::vector<UChar> lowered(static_cast<std::size_t>(n16) * 3 + 1);
    err = U_ZERO_ERROR;
    const int32_t n_lower =
        u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), utf16.data(), n16, "", &err);
    if (U_FAILURE(err)) return std::string(text);

    // A UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units.
    std::string out(static_cast<std::size_t>(n_lower) * 3 + 1, '\0');
    int32_t n8 = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &n8, lowered.data(), n_lower, &err);
    if (U_FAILURE(err)) return std::string(text);
    // Cuts the unused tail; left in, its zero bytes would make every comparison with a provider
    // fail.
    out.resize(static_cast<std::size_t>(n8));
    return out;
}

// "• @gmail.com" and so on, one provider a line.
std::string accepted_domain_lines() {
    std::string out;
    for (std::string_view domain : kAcceptedEmailDomains) {
        if (!out.empty()) out += '\n';
        out += "\xE2\x80\xA2 @";
        out += domain;
    }
    return out;
}

std::string_view password_issue_key(protocol::PasswordIssue issue) {
    switch (issue) {
        case protocol::PasswordIssue::TooShort: return "password-too-short";
        case protocol::PasswordIssue::TooLong: return "password-too-long";
        case protocol::PasswordIssue::Common: return "password-common";
        case protocol::PasswordIssue::Repeated: return "password-repeated";
        case protocol::PasswordIssue::Sequence: return "password-sequence";
        case protocol::PasswordIssue::ContainsEmail: return "password-contains-email";
    }
    return "password-too-short";
}

// Appends one group's characters in the order of the markers' index, whatever order the query
// yields: boxes met as 2, 0, 1 holding "7", "4", "5" add "457". The pairs hold views, so the
// characters are copied only into the secret's own storage.
template <class Marker>
void append_group(base::SecretString& code, const engine::Query<const TextInput, const Marker>& boxes) {
    std::vector<std::pair<std::size_t, std::string_view>> values;
    for (auto [input, marker] : boxes) values.emplace_back(marker.index, input.text());
    std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, value] : values) code.storage().append(value.data(), value.size());
}

}  // namespace

std::optional<std::string_view> validate_email(std::string_view email) {
    const std::string_view trimmed = base::utf8::trim_white_space(email);
    if (trimmed.empty()) return kEmailEmpty;
    // "@" and "." are single bytes that never occur inside a longer UTF-8 sequence.
    const std::size_t at = trimmed.find('@');
    if (at == std::string_view::npos || trimmed.find('@', at + 1) != std::string_view::npos) return kEmailInvalid;
    const std::string_view local = trimmed.substr(0, at);
    const std::string_view domain = trimmed.substr(at + 1);
    if (local.empty() || domain.empty() || domain.find('.') == std::string_view::npos) return kEmailInvalid;
    const std::string lowered = lower_case(domain);
    for (std::string_view accepted : kAcceptedEmailDomains)
        if (lowered == accepted) return std::nullopt;
    return kEmailBadDomain;
}

void show_form_error(LoginFormData& form, std::string_view key) {
    form.validation_error = locale::translate(key);
    form.error_on_password = false;
    if (key != kEmailBadDomain) return;

    const std::string_view trimmed = base::utf8::trim_white_space(form.email);
    const std::size_t at = trimmed.rfind('@');
    const std::string domain = at == std::string_view::npos ? std::string() : lower_case(trimmed.substr(at + 1));
    const locale::FluentArgs args{{"domain", domain}, {"domains", accepted_domain_lines()}};
    platform::show_message_box_async(locale::translate("login-email-bad-domain-title"),
                                     locale::translate("login-email-bad-domain-help", args),
                                     platform::MessageBoxKind::Warning);
}

// More than a test: each call that finds the client also logs and opens a box, so a submit asks
// once and keeps the answer.
bool is_login_blocked_by_game_client() {
    // Only whether the client's mutex exists: one held by a client of another user (which this
    // account may not open) blocks just the same.
    if (!platform::named_mutex_exists(kGameClientMutexName)) return false;
    engine::log::info("Login blocked: a game client is running on this computer");
    platform::show_message_box_async(locale::translate("login-blocked-game-running-title"),
                                     locale::translate("login-blocked-game-running"),
                                     platform::MessageBoxKind::Information);
    return true;
}

// Boxes 1, 2, empty and 4, 5, 6 give "12456": the gap's position is lost, and the length alone
// tells submit_reset_password that the code is incomplete.
base::SecretString collect_code(const engine::Query<const TextInput, const CodeInputFirst>& first,
                                const engine::Query<const TextInput, const CodeInputSecond>& second) {
    base::SecretString code;
    append_group(code, first);
    append_group(code, second);
    return code;
}

std::vector<base::SecretString> collect_code_input_texts(const CodeBoxQuery& boxes,
                                                         std::span<const engine::Entity> entities) {
    std::vector<base::SecretString> out;
    out.reserve(entities.size());
    for (engine::Entity e : entities) {
        // The empty value for an entity that is no code box holds its place; without it later
        // values would move down and out[i] would no longer belong to entities[i].
        if (auto box = boxes.get(e))
            out.emplace_back(std::get<1>(*box).get().text());
        else
            out.emplace_back();
    }
    return out;
}

void show_code_incomplete_box() {
    platform::show_message_box_async(locale::translate("dialog-error"), locale::translate("code-incomplete"),
                                     platform::MessageBoxKind::Error);
}

std::optional<std::string> check_new_password(const LoginFormData& form) {
    const std::string_view email = base::utf8::trim_white_space(form.email);
    if (const auto issue = protocol::validate_password(form.password.view(), email))
        return locale::translate(password_issue_key(*issue));
    if (form.password.view() != form.password_confirm.view()) return locale::translate("password-mismatch");
    return std::nullopt;
}

void submit_reset_password(LoginFormData& form, const networking::RequestSender& requests, base::SecretString code) {
    // The code is checked before the passwords, so with both wrong the player gets the box first
    // and the form's message stays as it was.
    if (code.size() != kCodeLength) {
        show_code_incomplete_box();
        return;
    }
    if (auto refusal = check_new_password(form)) {
        form.validation_error = std::move(refusal);
        form.error_on_password = true;
        return;
    }
    form.validation_error.reset();
    requests.send(networking::request::ResetPassword{form.email, std::move(code), form.password});
    form.loading = true;
}

void submit_create_password(LoginFormData& form, const networking::RequestSender& requests) {
    if (auto refusal = check_new_password(form)) {
        form.validation_error = std::move(refusal);
        form.error_on_password = true;
        return;
    }
    if (!form.registration_ticket) return;
    // Asked last, so the box about the running client appears only when a request would otherwise
    // go out.
    if (is_login_blocked_by_game_client()) return;
    form.validation_error.reset();
    requests.send(networking::request::CompleteRegistration{*form.registration_ticket, form.password, form.keep_login});
    form.loading = true;
}

void submit_login_form(engine::Commands& commands, const UiTheme& theme, LoginFormData& form,
                       const networking::RequestSender& requests, const core::ServerConfig& server,
                       bool terms_modal_open) {
    const bool register_mode = form.register_mode;
    // Asked in both modes and first, so the player hears of the running client even when the
    // terms overlay is already open.
    const bool blocked = is_login_blocked_by_game_client();
    // Sign-up mode ends in this block and sends nothing: the password is chosen later and goes out
    // through submit_create_password.
    if (register_mode) {
        if (!blocked && !terms_modal_open) spawn_terms_modal(commands, theme);
        return;
    }
    if (blocked) return;
    // A password of blanks is a password: only the server judges it.
    if (form.password.empty()) {
        form.validation_error = locale::translate("login-password-empty");
        form.error_on_password = true;
        return;
    }
    engine::log::info("Login submitted to {} with email: {}", games::GameId::id_text, form.email);
    requests.send(networking::request::Login{form.email, form.password, server.host, server.port});
    form.loading = true;
}

}  // namespace tovik::ui::login
