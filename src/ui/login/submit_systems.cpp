/*
 * Turns presses, Enter keys and link clicks into requests to the network client, with
 * LoginFormData as the state they share. A submit passes a gate on `loading`, then the checks of
 * its form, then sends its request; the senders written out here raise `loading` afterwards, which
 * closes the gate to later presses. Button and Enter handlers go through the same helpers, so both
 * routes apply the same checks. `register_mode`, set when the terms are accepted and cleared by
 * Back, decides whether a code or a resend belongs to a registration or to a sign-in. Quick access
 * stands apart and is guarded by the session's own `refreshing` flag.
 */
#include "ui/login/submit_systems.hpp"

#include <atomic>
#include <utility>

#include "base/utf8.hpp"
#include "engine/log/log.hpp"
#include "games/library.hpp"
#include "ui/login/flow_checks.hpp"
#include "ui/login/plugin.hpp"

namespace tovik::ui::login {
namespace {

namespace eui = engine::ui;
namespace request = networking::request;

// A submit goes through while nothing is in flight, or while the connection waits to retry.
bool submit_gate_open(const LoginFormData& form, const networking::NetworkClient& client) {
    // An absent retry flag counts as not retrying. With `loading` set and the flag true the gate
    // is open; with `loading` set and the flag false or absent it is shut.
    return !form.loading || (client.retrying && client.retrying->load());
}

// The e-mail form's submit; false when it was refused (the run then ends).
bool submit_email_form(engine::Commands& commands, const UiTheme& theme, engine::ResMut<LoginFormData>& form,
                       const networking::NetworkClient& client, const core::ServerConfig& server,
                       bool terms_modal_open) {
    // A blank address is dropped without a message, while a malformed one gets the text from
    // validate_email below. The trimming serves this test alone: the form keeps the address as
    // typed.
    if (base::utf8::trim_white_space(form.get().email).empty()) return false;
    if (!submit_gate_open(form.get(), client)) return false;
    if (const auto refusal = validate_email(form.get().email)) {
        show_form_error(*form, *refusal);
        return false;
    }
    // The message of an earlier refusal must go before the new attempt, or it would stay beside an
    // address that has just passed.
    form->validation_error.reset();
    submit_login_form(commands, theme, *form, client.requests, server, terms_modal_open);
    return true;
}

// The code form's submit, after its gate; false when it was refused.
bool submit_code(LoginFormData& form, const networking::NetworkClient& client, base::SecretString code,
                 std::string_view log_line) {
    // The length is judged before the game-client check, so a short code is answered with the box
    // whatever that check would say. Neither refusal touches `loading`, so the player can try
    // again at once.
    if (code.size() != kCodeLength) {
        show_code_incomplete_box();
        return false;
    }
    if (is_login_blocked_by_game_client()) return false;
    engine::log::info("{}", log_line);
    // Both requests take the code by move, so it is spent after this branch. The keep-login choice
    // travels with the sign-in code alone; a registration code goes without it.
    if (form.register_mode)
        client.requests.send(request::SubmitRegistrationCode{form.email, std::move(code)});
    else
        client.requests.send(request::SubmitLoginCode{form.email, std::move(code), form.keep_login});
    // From here the gate is shut to further submits, unless the connection starts retrying.
    form.loading = true;
    return true;
}

// Lets the button tell untouched boxes from a half-typed code. With one character typed this is
// true, and submit_code then answers with the incomplete-code box; with none, the press is
// ignored.
bool any_code_text(const CodeFirstBoxes& first, const CodeSecondBoxes& second) {
    for (auto [input, index] : first)
        if (!input.text().empty()) return true;
    for (auto [input, index] : second)
        if (!input.text().empty()) return true;
    return false;
}

// Returns the form to a fresh e-mail step. It does not ask the gate, because it has to work while
// a request is in flight: the cancel goes out first, and `loading` is then lowered so that the
// e-mail form can submit again.
void go_back_to_email_form(LoginFormData& form, const networking::NetworkClient& client,
                           engine::NextState<LoginState>& next_state) {
    client.requests.send(request::Cancel{});
    form.email.clear();
    form.keep_login = false;
    form.validation_error.reset();
    form.loading = false;
    // If this stayed set, the next sign-in code would be sent as a registration code.
    form.register_mode = false;
    form.password.wipe();
    form.password_confirm.wipe();
    // The ticket is wiped while the optional still holds it; after the reset there would be
    // nothing left to wipe.
    if (form.registration_ticket) form.registration_ticket->wipe();
    form.registration_ticket.reset();
    form.error_on_password = false;
    next_state.set(LoginState::EmailInput);
}

// False when a quick access is already under way and the connection is not retrying.
bool quick_access(SessionData& session, const networking::NetworkClient& client, const core::ServerConfig& server) {
    const bool retrying = client.retrying && client.retrying->load();
    if (session.refreshing && !retrying) return false;
    // Without a stored token there is nothing to send, but this is not a refusal: the caller goes
    // on with the other presses of the run.
    if (!session.refresh_token) return true;
    engine::log::info("Quick access: sending refresh token");
    session.refreshing = true;
    // The token is passed without a move, so the session still holds it for a later quick access.
    client.requests.send(request::RefreshSession{*session.refresh_token, server.host, server.port});
    return true;
}

// The button and link queries report every change of Interaction, not just presses, so each
// handler filters with this first.
bool pressed(const eui::Interaction& interaction) { return interaction == eui::Interaction::Pressed; }

}  // namespace

// Inside the switch, `break` moves on to the next changed button while `return` drops the rest of
// the run. The checks are repeated for each press, so a submit that raised `loading` also holds
// back a second one in the same run.
void handle_login_button_clicks(engine::Commands commands, engine::Res<UiTheme> theme, TermsModals terms_modals,
                                PressedLoginButtons buttons, engine::ResMut<LoginFormData> form,
                                engine::ResMut<SessionData> session, engine::Res<networking::NetworkClient> client,
                                engine::Res<core::ServerConfig> server,
                                engine::ResMut<engine::NextState<LoginState>> next_state, CodeFirstBoxes first,
                                CodeSecondBoxes second) {
    for (auto [interaction, action] : buttons) {
        if (!pressed(interaction)) continue;
        switch (action) {
            case LoginAction::SubmitCredentials:
                if (!submit_email_form(commands, *theme, form, *client, *server, !terms_modals.is_empty())) return;
                break;
            case LoginAction::SubmitCode:
                // Empty boxes are tested before the gate and before the code is collected, so such
                // a press has no effect at all.
                if (!any_code_text(first, second)) return;
                if (!submit_gate_open(form.get(), *client)) return;
                if (!submit_code(*form, *client, collect_code(first, second), "Code submitted")) return;
                break;
            case LoginAction::Back: go_back_to_email_form(*form, *client, *next_state); break;
            case LoginAction::QuickAccess:
                if (!quick_access(*session, *client, *server)) return;
                break;
            case LoginAction::SubmitCreatePassword:
                if (!submit_gate_open(form.get(), *client)) return;
                // The outcome is not looked at, so the loop goes on to the next press even if the
                // form was refused.
                submit_create_password(*form, client->requests);
                break;
            case LoginAction::SubmitResetPassword:
                if (!submit_gate_open(form.get(), *client)) return;
                submit_reset_password(*form, client->requests, collect_code(first, second));
                break;
            // The two terms actions are answered by handle_terms_buttons, which reads the same
            // kind of query; here they must pass without ending the run.
            case LoginAction::SwitchAccount:
            case LoginAction::TermsRegister:
            case LoginAction::TermsCancel: break;
        }
    }
}

void handle_enter_submit(
    engine::Commands commands, engine::Res<UiTheme> theme, TermsModals terms_modals,
    engine::EventReader<engine::KeyboardInput> keys, engine::Res<engine::State<LoginState>> state,
    engine::ResMut<LoginFormData> form, engine::Res<networking::NetworkClient> client,
    engine::Res<core::ServerConfig> server,
    engine::Query<const TextInput, engine::With<screen::EmailInput>, engine::With<InputFocused>> focused_email,
    engine::Query<engine::Entity, engine::Or<engine::With<PasswordInput>, engine::With<PasswordConfirmInput>>,
                  engine::With<InputFocused>>
        focused_password,
    engine::Query<engine::Entity, engine::Or<engine::With<CodeInputFirst>, engine::With<CodeInputSecond>>,
                  engine::With<InputFocused>>
        focused_code,
    CodeFirstBoxes first, CodeSecondBoxes second) {
    // Reading stops at the first Enter, so a second Enter of this frame is left for the next run.
    bool enter = false;
    while (const engine::KeyboardInput* key = keys.next()) {
        // Key releases are skipped. The main Enter is matched by its logical key, the numpad one
        // by its key code.
        if (key->state == engine::ButtonState::Pressed &&
            (key->logical_key.is(engine::NamedKey::Enter) || key->key_code == engine::KeyCode::NumpadEnter)) {
            enter = true;
            break;
        }
    }
    if (!enter) return;

    // Focus decides whether the Enter belongs to the form. When a button holds the keyboard focus
    // instead, handle_tab_navigation turns the key into a press of that button.
    const bool in_email = !focused_email.is_empty();
    const bool in_password = !focused_password.is_empty();
    const bool in_code = !focused_code.is_empty();
    switch (state->get()) {
        case LoginState::EmailInput:
            if (!in_email && !in_password) return;
            // The form may not have caught up with this frame's typing yet.
            if (auto input = focused_email.single()) {
                // Focus in a password field leaves this query empty, and the address already in
                // the form is used. Otherwise the field's text is copied over first; without that
                // the check could judge an address one keystroke old.
                const std::string_view typed = input->text();
                if (typed != form.get().email) form->email = std::string(typed);
            }
            submit_email_form(commands, *theme, form, *client, *server, !terms_modals.is_empty());
            return;
        case LoginState::AwaitingCode:
            // Unlike the button, Enter on empty boxes is answered with the incomplete-code box.
            if (!in_code || !submit_gate_open(form.get(), *client)) return;
            submit_code(*form, *client, collect_code(first, second), "Code submitted via Enter");
            return;
        case LoginState::CreatePassword:
            if (!in_password || !submit_gate_open(form.get(), *client)) return;
            submit_create_password(*form, client->requests);
            return;
        case LoginState::ResetPassword:
            // This form has both password fields and code boxes, so Enter counts in either kind.
            if ((!in_password && !in_code) || !submit_gate_open(form.get(), *client)) return;
            submit_reset_password(*form, client->requests, collect_code(first, second));
            return;
        case LoginState::LoggedIn: return;
    }
}

// Sends the request that fits the current state, then marks the form as busy with a resend. Any
// check that fails ends the run with the form unchanged.
void handle_resend_click(
    engine::Query<const eui::Interaction, engine::With<ResendCodeLink>, engine::Changed<eui::Interaction>> links,
    engine::TimeAlarm time, engine::Res<ResendCooldown> cooldown, engine::Res<engine::State<LoginState>> state,
    engine::ResMut<LoginFormData> form, engine::Res<networking::NetworkClient> client,
    engine::Res<core::ServerConfig> server) {
    for (const eui::Interaction& interaction : links) {
        if (!pressed(interaction)) continue;
        // `until` is a point on the same clock as elapsed_secs, not a duration. With `until` at
        // 90, a press at 60 is ignored and one at exactly 90 goes through.
        if (cooldown->until > time->elapsed_secs()) return;
        // Not even while the connection retries: a resend must never replace the request it holds.
        if (form.get().loading) return;
        // A copy, because the request takes the address by move while the form must keep its own
        // for the code submit that follows.
        std::string email = form.get().email;
        switch (state->get()) {
            case LoginState::AwaitingCode:
                // During sign-up the whole registration request is repeated, server address
                // included; a sign-in resend needs just the e-mail.
                if (form.get().register_mode)
                    client->requests.send(request::Register{std::move(email), server->host, server->port});
                else
                    client->requests.send(request::ResendLoginCode{std::move(email)});
                break;
            case LoginState::ResetPassword:
                client->requests.send(request::RequestPasswordReset{std::move(email), server->host, server->port});
                break;
            // Leaving here keeps `loading` down. Falling through would mark the form busy with no
            // request sent.
            default: return;
        }
        engine::log::info("Code resend requested on {}", games::GameId::id_text);
        // Tells this wait apart from that of an ordinary submit, which raises `loading` alone.
        form->resend_pending = true;
        form->loading = true;
    }
}

void handle_forgot_password_click(
    engine::Query<const eui::Interaction, engine::With<ForgotPasswordLink>, engine::Changed<eui::Interaction>> links,
    engine::ResMut<LoginFormData> form, engine::Res<networking::NetworkClient> client,
    engine::Res<core::ServerConfig> server) {
    for (const eui::Interaction& interaction : links) {
        if (!pressed(interaction)) continue;
        // Unlike a resend, this request may go out while the connection waits to retry.
        if (!submit_gate_open(form.get(), *client)) return;
        // There is no separate blank test as in submit_email_form, so an empty address is also
        // left to validate_email.
        if (const auto refusal = validate_email(form.get().email)) {
            show_form_error(*form, *refusal);
            return;
        }
        if (is_login_blocked_by_game_client()) return;
        engine::log::info("Password reset requested on {}", games::GameId::id_text);
        // Cleared after the last check, so a press held back by the game client leaves the shown
        // message as it was.
        form->validation_error.reset();
        client->requests.send(request::RequestPasswordReset{form.get().email, server->host, server->port});
        form->loading = true;
    }
}

void handle_terms_buttons(PressedLoginButtons buttons, engine::Commands commands, TermsModals terms_modals,
                          engine::Query<const CheckboxState, engine::With<TermsAcceptCheckbox>> accept_boxes,
                          engine::ResMut<LoginFormData> form, engine::Res<networking::NetworkClient> client,
                          engine::Res<core::ServerConfig> server) {
    for (auto [interaction, action] : buttons) {
        if (!pressed(interaction)) continue;
        if (action == LoginAction::TermsCancel) {
            // Cancel asks neither the gate nor the checkbox, so the overlay can be closed even
            // while a request is under way.
            for (engine::Entity modal : terms_modals) commands.entity(modal).despawn();
            continue;
        }
        if (action != LoginAction::TermsRegister) continue;
        // With no checkbox found, or with it unticked, the press is ignored and the overlay stays
        // open.
        const auto accepted = accept_boxes.single();
        if (!accepted || !accepted->checked) continue;
        // A second press while the registration is under way stays unanswered; the overlay
        // stays too.
        if (!submit_gate_open(form.get(), *client)) continue;
        // The overlay closes before the address is judged, so a refusal shows on the form with
        // nothing covering it. The player must then submit again to get back to the terms.
        for (engine::Entity modal : terms_modals) commands.entity(modal).despawn();
        // The e-mail field stays editable under the overlay, so it is judged again here.
        if (const auto refusal = validate_email(form.get().email)) {
            show_form_error(*form, *refusal);
            continue;
        }
        if (is_login_blocked_by_game_client()) continue;
        // Set after the last check, so a refused attempt does not switch modes. submit_code and
        // handle_resend_click read it later to choose the registration requests.
        form->register_mode = true;
        client->requests.send(request::Register{form.get().email, server->host, server->port});
        form->loading = true;
    }
}

// Each system is registered to run when its inputs change, so an idle screen does not run them.
// The set a system joins fixes its place among the plug-in's other groups; moving one changes
// which systems see its writes first.
void add_submit_systems(engine::App& app) {
    app.add_systems(engine::Update,
                    engine::systems(handle_login_button_clicks, handle_enter_submit).when_inputs_change().in_set(LoginSystems::SignInFlow));
    app.add_systems(engine::Update, engine::system(handle_terms_buttons).when_inputs_change().in_set(LoginSystems::AccountAndOverlays));
    app.add_systems(
        engine::Update,
        engine::systems(engine::system(handle_forgot_password_click).when_inputs_change(),
                        engine::system(handle_resend_click).when_inputs_change())
            .in_set(LoginSystems::LegalAndFocus));
}

}  // namespace tovik::ui::login
