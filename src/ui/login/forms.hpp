#pragma once
// The builders of the sidebar's forms. Each appends a fixed tree under the parent it is given,
// reads nothing but the theme (and the current language for the texts it translates at once), and
// so gives the same tree for the same arguments.
#include <string>
#include <string_view>

#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "ui/login/resources.hpp"
#include "ui/login/timings.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

inline constexpr float kCodeTimerSeconds = LoginTimings{}.code_validity;

// The row of the six code boxes in the code and reset-password forms.
struct CodeBoxRow {};

// A field label with a keyed text.
void spawn_field_label(engine::ChildBuilder& parent, const UiTheme& theme, std::string_view key);
// A labelled password box (secret, with the reveal button).
void spawn_labelled_input(engine::ChildBuilder& parent, const UiTheme& theme, std::string_view label_key,
                          std::string placeholder);
// The unticked "keep me signed in" checkbox row.
void spawn_keep_session_row(engine::ChildBuilder& parent, const UiTheme& theme);

// The sign-in form: a new FormContainer under `parent`, filled with the e-mail form's body.
void spawn_login_form(engine::ChildBuilder& parent, const UiTheme& theme);
void spawn_email_form_body(engine::ChildBuilder& container, const UiTheme& theme);

// The space under a block of a form; the reset-password form, which holds both the code and the new
// password, uses the small gap throughout so that its submit button stays inside the window.
enum class FormSpacing : std::uint8_t { Regular, Compact };

void spawn_form_title(engine::ChildBuilder& parent, const UiTheme& theme, std::string_view key,
                      FormSpacing spacing = FormSpacing::Regular);
void spawn_submit_button(engine::ChildBuilder& parent, const UiTheme& theme, LoginAction action, std::string_view key);
void spawn_password_rules(engine::ChildBuilder& parent, const UiTheme& theme, FormSpacing spacing = FormSpacing::Regular);
void spawn_password_fields(engine::ChildBuilder& parent, const UiTheme& theme);
// The label "code-form-label" and the row with the six code boxes.
void spawn_code_entry(engine::ChildBuilder& parent, const UiTheme& theme, FormSpacing spacing = FormSpacing::Regular);
// The code's countdown and the resend link.
void spawn_code_form_body(engine::ChildBuilder& parent, const UiTheme& theme,
                          FormSpacing spacing = FormSpacing::Regular);
void spawn_code_form(engine::ChildBuilder& container, const UiTheme& theme);
void spawn_reset_password_form_body(engine::ChildBuilder& container, const UiTheme& theme);
void spawn_create_password_form_body(engine::ChildBuilder& container, const UiTheme& theme);

// The link that leaves the shown account: under the quick-access button and in the account panel.
void spawn_switch_account_link(engine::ChildBuilder& parent, const UiTheme& theme, std::string_view key);

using FormBodyBuilder = void (*)(engine::ChildBuilder&, const UiTheme&);
using FormContainers = engine::Query<engine::Entity, engine::With<screen::FormContainer>>;
using BackButtons = engine::Query<engine::ui::Visibility, engine::With<BackButton>>;

// Shows the back button and puts a fresh form into every form container.
void rebuild_form_container(engine::Commands& commands, const UiTheme& theme, FormContainers& containers,
                            BackButtons& back_buttons, FormBodyBuilder body);

}  // namespace tovik::ui::login
