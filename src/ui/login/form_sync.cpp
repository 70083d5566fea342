/*
 * Keeps LoginFormData and the widgets of the sign-in forms in step. Edits flow from the text boxes
 * and the checkbox into the form data; the mode link flips register_mode there, and the title, the
 * link's text and the password group are then set from it. Change filters and comparisons before
 * writing spare values that already fit, so systems that wait for a change are not woken for
 * nothing.
 */
#include "ui/login/form_sync.hpp"

#include <string>
#include <utility>

#include "core/locale/translate.hpp"
#include "platform/message_box.hpp"
#include "ui/login/span_text.hpp"

namespace tovik::ui::login {

namespace eui = engine::ui;

// Acts on a box once, when its marker is added, so the new boxes of a rebuilt form get the limit
// too.
void limit_password_inputs(
    engine::Query<TextInput, engine::Or<engine::Added<PasswordInput>, engine::Added<PasswordConfirmInput>>> inputs) {
    // A new box is empty, so nothing typed is cut off.
    for (auto input : inputs) input->max_len = kPasswordMaxLength;
}

void sync_password_fields(
    engine::Query<const TextInput, engine::With<PasswordInput>, engine::Changed<TextInput>> passwords,
    engine::Query<const TextInput, engine::With<PasswordConfirmInput>, engine::Without<PasswordInput>,
                  engine::Changed<TextInput>>
        confirmations,
    engine::ResMut<LoginFormData> form) {
    // Assigning a secret wipes its old buffer, its whole capacity, before it is released.
    for (const TextInput& input : passwords) form->password = base::SecretString(input.text());
    // The two boxes are copied independently; whether they agree is judged only at submit, by
    // check_new_password.
    for (const TextInput& input : confirmations) form->password_confirm = base::SecretString(input.text());
}

void sync_email_to_form_data(
    engine::Query<const TextInput, engine::With<screen::EmailInput>, engine::Changed<TextInput>> inputs,
    engine::ResMut<LoginFormData> form) {
    for (const TextInput& input : inputs) form->email = std::string(input.text());
}

void sync_keep_login_to_form_data(
    engine::Query<const CheckboxState, engine::With<screen::KeepLoginCheckbox>, engine::Changed<CheckboxState>> boxes,
    engine::ResMut<LoginFormData> form) {
    for (const CheckboxState& state : boxes) {
        // The old value must be read before the next line overwrites it: the warning is due only
        // when the choice goes from off to on, not on unticking or when the form already had it
        // set.
        const bool was = form.get().keep_login;
        form->keep_login = state.checked;
        if (!state.checked || was) continue;
        // Translated here, on the frame's thread; the box's own thread gets finished text, and the
        // frame never waits for the player to close it.
        platform::show_message_box_async(locale::translate("dialog-attention"),
                                         locale::translate("login-keep-session-warning"),
                                         platform::MessageBoxKind::Information);
    }
}

void handle_auth_mode_link(
    engine::Query<const eui::Interaction, eui::BackgroundColor, engine::With<AuthModeLink>> links,
    engine::Query<eui::BackgroundColor, engine::With<AuthModeUnderline>, engine::Without<AuthModeLink>> underlines,
    engine::ResMut<LoginFormData> form, engine::Res<UiTheme> theme, engine::Local<AuthModeLinkPress> press) {
    for (auto [interaction, background] : links) {
        background.set_if_neq(eui::BackgroundColor{kTransparent});
        const eui::Color underline = interaction == eui::Interaction::None ? kTransparent : theme->accent;
        for (auto line : underlines) line.set_if_neq(eui::BackgroundColor{underline});

        // The state is stored before either early exit, so a refused press is recorded too.
        // Hovered then Pressed toggles once; Pressed then Pressed, with the button held, does not.
        const std::optional<eui::Interaction> previous = std::exchange(press->previous, interaction);
        if (interaction != eui::Interaction::Pressed) continue;
        // A press that began during a request is used up: it does not toggle once the answer
        // arrives while the button is still held.
        if (previous == eui::Interaction::Pressed || form.get().loading) continue;
        form->register_mode = !form.get().register_mode;
        form->validation_error.reset();
    }
}

void sync_auth_mode_texts(
    engine::Res<LoginFormData> form,
    engine::Query<eui::Text, engine::With<AuthFormTitle>, engine::Without<AuthModeLinkText>> titles,
    engine::Query<eui::Text, engine::With<AuthModeLinkText>, engine::Without<AuthFormTitle>> links,
    std::optional<engine::Res<locale::ActiveTranslation>> /*translation*/, engine::Local<AuthModeTexts> texts) {
    if (titles.is_empty() && links.is_empty()) return;
    const bool sign_up = form->register_mode;
    const std::pair<bool, locale::TranslationEpoch> now{sign_up, locale::translation_epoch()};
    // Mode and translation epoch together are the cache key: the texts are translated again only
    // when either differs from the last run, and the loops below write just the widgets whose text
    // differs.
    if (texts->made_for != now) {
        texts->title = locale::translate(sign_up ? "auth-register-title" : "auth-login-title");
        texts->toggle = locale::translate(sign_up ? "auth-register-toggle" : "auth-login-toggle");
        texts->made_for = now;
    }
    for (auto text : titles) replace_text_if_differs(text, texts->title);
    for (auto text : links) replace_text_if_differs(text, texts->toggle);
}

void sync_password_group_visibility(engine::Res<LoginFormData> form,
                                    engine::Query<engine::Entity, engine::Added<PasswordFieldGroup>> new_groups,
                                    engine::Query<eui::Node, engine::With<PasswordFieldGroup>> groups) {
    // A newly built group counts as well as a changed form: one spawned while sign-up mode is
    // already on would otherwise keep the display it was built with.
    if (!form.is_changed() && new_groups.is_empty()) return;
    const eui::Display wanted = form->register_mode ? eui::Display::None : eui::Display::Flex;
    // Compared first, so a group that already has the wanted display is not written to.
    for (auto node : groups)
        if (node.get().style.display != wanted) node->style.display = wanted;
}

void refresh_email_placeholder(engine::Res<locale::CurrentLanguage> language,
                               engine::Query<TextInput, engine::With<screen::EmailInput>> inputs) {
    if (!language.is_changed()) return;
    // In the language just chosen: the process-wide one follows it only after this update step.
    const std::string placeholder = locale::translate_in(language->language, "login-email-placeholder");
    for (auto input : inputs)
        if (input.get().placeholder != placeholder) input->placeholder = placeholder;
}

void hide_tooltip_on_input(
    engine::ResMut<LoginFormData> form,
    engine::Query<engine::Entity, engine::Changed<TextInput>,
                  engine::Or<engine::With<screen::EmailInput>, engine::With<PasswordInput>,
                             engine::With<PasswordConfirmInput>>>
        edited) {
    // An edit in any one of the three boxes clears the message, whichever field it was about; with
    // no message the form data is left untouched.
    if (edited.is_empty() || !form.get().validation_error) return;
    form->validation_error.reset();
}

}  // namespace tovik::ui::login
