#pragma once
// The checks and submits every path of the sign-in flow shares: the e-mail rule and its tooltip,
// the guard against signing in while the game client runs, the code boxes read as one code, the
// new-password rules, and the submits of the e-mail and the two password forms.
//
// The submits put their request on the connection's channel and never wait; a channel whose task
// has ended drops the request, and the form is marked loading all the same (the answer that never
// comes is the connection's to report).
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "core/config/resources.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "networking/request_channel.hpp"
#include "ui/components.hpp"
#include "ui/login/code_input.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

// The providers whose addresses may sign in or sign up, in the order the refusal box lists them.
inline constexpr std::array<std::string_view, 7> kAcceptedEmailDomains{
    "gmail.com", "outlook.com", "live.com", "hotmail.com", "icloud.com", "yahoo.com", "fastmail.com"};

// Owned by a running game client; only one account may play per computer.
inline constexpr std::string_view kGameClientMutexName = "Global\\TovikUlmoraClientMutex";

// None when the address is accepted, else the text key of the refusal: "login-email-empty",
// "login-email-invalid" or "login-email-bad-domain". Surrounding Unicode white space is ignored,
// and so is the case of the domain (full Unicode lower-casing); nothing else is forgiven.
std::optional<std::string_view> validate_email(std::string_view email);

// Puts the refusal's text under the e-mail field; a refused provider also gets a warning box
// listing the accepted ones (shown on a thread of its own).
void show_form_error(LoginFormData& form, std::string_view key);

// True when a game client runs on this computer; the player has then been told in a box.
[[nodiscard]] bool is_login_blocked_by_game_client();

// The code of the six boxes: the first group by position, then the second; empty boxes add
// nothing, so an incomplete code is shorter.
base::SecretString collect_code(const engine::Query<const TextInput, const CodeInputFirst>& first,
                                const engine::Query<const TextInput, const CodeInputSecond>& second);

// The value of each listed entity that is a code box, else an empty value; same length and order.
// (Text pasted into the boxes is filtered by keep_code_characters.)
std::vector<base::SecretString> collect_code_input_texts(const CodeBoxQuery& boxes,
                                                         std::span<const engine::Entity> entities);

// The error box of a code that is not six characters long.
void show_code_incomplete_box();

// The translated reason a new password or its confirmation is refused; none when both pass.
// The rules are judged first, so a weak password is named even when the confirmation differs.
std::optional<std::string> check_new_password(const LoginFormData& form);

// A new password after a reset, with the code of the reset form. Not guarded: changing a
// password is no sign-in.
void submit_reset_password(LoginFormData& form, const networking::RequestSender& requests, base::SecretString code);

// The password chosen at sign-up, with the registration ticket. Without a ticket it does nothing.
void submit_create_password(LoginFormData& form, const networking::RequestSender& requests);

// The e-mail form, once its address has passed `validate_email`: in sign-in mode the e-mail and
// password go to the server; in sign-up mode the terms overlay opens (unless one is open).
void submit_login_form(engine::Commands& commands, const UiTheme& theme, LoginFormData& form,
                       const networking::RequestSender& requests, const core::ServerConfig& server,
                       bool terms_modal_open);

}  // namespace tovik::ui::login
