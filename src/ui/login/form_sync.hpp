#pragma once
// What the sign-in forms' widgets hold, copied into LoginFormData (the one place the submits read
// it from), and the form's texts and password group that follow the sign-in/sign-up mode and the
// interface language.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "core/locale/plugin.hpp"
#include "core/locale/translate.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/style.hpp"
#include "ui/components.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace tovik::ui::login {

// The form builders give every box 256 characters; a password is held to fewer.
inline constexpr std::size_t kPasswordMaxLength = 64;

void limit_password_inputs(
    engine::Query<TextInput, engine::Or<engine::Added<PasswordInput>, engine::Added<PasswordConfirmInput>>> inputs);

// A box that has both markers counts as the password only.
void sync_password_fields(
    engine::Query<const TextInput, engine::With<PasswordInput>, engine::Changed<TextInput>> passwords,
    engine::Query<const TextInput, engine::With<PasswordConfirmInput>, engine::Without<PasswordInput>,
                  engine::Changed<TextInput>>
        confirmations,
    engine::ResMut<LoginFormData> form);

// Copied as typed: trimming belongs to the checks at submit.
void sync_email_to_form_data(
    engine::Query<const TextInput, engine::With<screen::EmailInput>, engine::Changed<TextInput>> inputs,
    engine::ResMut<LoginFormData> form);

// Ticking keep-session warns the player in a message box (one per tick from off to on).
void sync_keep_login_to_form_data(
    engine::Query<const CheckboxState, engine::With<screen::KeepLoginCheckbox>, engine::Changed<CheckboxState>> boxes,
    engine::ResMut<LoginFormData> form);

// The interaction the mode link had on the previous run; none before the first.
struct AuthModeLinkPress {
    std::optional<engine::ui::Interaction> previous;
};

// A fresh press on the link switches between signing in and creating an account, unless a request
// is in flight; holding the button down toggles once. The underline shows while hovered.
void handle_auth_mode_link(
    engine::Query<const engine::ui::Interaction, engine::ui::BackgroundColor, engine::With<AuthModeLink>> links,
    engine::Query<engine::ui::BackgroundColor, engine::With<AuthModeUnderline>, engine::Without<AuthModeLink>>
        underlines,
    engine::ResMut<LoginFormData> form, engine::Res<UiTheme> theme, engine::Local<AuthModeLinkPress> press);

// The two texts of one mode in one language, as last translated.
struct AuthModeTexts {
    std::optional<std::pair<bool, locale::TranslationEpoch>> made_for;
    std::string title;
    std::string toggle;
};

// The title and the link text have no translation key of their own: they are translated again
// when the mode or the language changes, and written when they differ, so a text spawned later or
// written by anything else is put right in the next frame. `translation` only wakes the system when
// the active language changed; what it compares is `translation_epoch()` itself.
void sync_auth_mode_texts(
    engine::Res<LoginFormData> form,
    engine::Query<engine::ui::Text, engine::With<AuthFormTitle>, engine::Without<AuthModeLinkText>> titles,
    engine::Query<engine::ui::Text, engine::With<AuthModeLinkText>, engine::Without<AuthFormTitle>> links,
    std::optional<engine::Res<locale::ActiveTranslation>> translation, engine::Local<AuthModeTexts> texts);

// In sign-up the password is chosen later, so the group leaves the layout.
void sync_password_group_visibility(engine::Res<LoginFormData> form,
                                    engine::Query<engine::Entity, engine::Added<PasswordFieldGroup>> new_groups,
                                    engine::Query<engine::ui::Node, engine::With<PasswordFieldGroup>> groups);

void refresh_email_placeholder(engine::Res<locale::CurrentLanguage> language,
                               engine::Query<TextInput, engine::With<screen::EmailInput>> inputs);

// Editing any field of the form (or a rebuilt form's new fields) removes the validation message.
void hide_tooltip_on_input(
    engine::ResMut<LoginFormData> form,
    engine::Query<engine::Entity, engine::Changed<TextInput>,
                  engine::Or<engine::With<screen::EmailInput>, engine::With<PasswordInput>,
                             engine::With<PasswordConfirmInput>>>
        edited);

}  // namespace tovik::ui::login
