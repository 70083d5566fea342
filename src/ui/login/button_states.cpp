#include "ui/login/button_states.hpp"

#include <chrono>
#include <string>

#include "base/utf8.hpp"
#include "core/locale/translate.hpp"
#include "ui/login/span_text.hpp"

namespace tovik::ui::login {

namespace eui = engine::ui;

std::optional<bool> submit_disabled(LoginState state, const FormInputs& in) {
    switch (state) {
        case LoginState::EmailInput:
            // Signing up asks for the password on a later form.
            return in.email_blank || (!in.register_mode && in.password_empty);
        case LoginState::AwaitingCode: return in.every_code_box_empty;
        case LoginState::CreatePassword: return in.password_empty || in.confirmation_empty;
        case LoginState::ResetPassword:
            return in.every_code_box_empty || in.password_empty || in.confirmation_empty;
        case LoginState::LoggedIn: return std::nullopt;
    }
    return std::nullopt;
}

void update_submit_button_disabled(engine::Res<LoginFormData> form,
                                   std::optional<engine::Res<engine::State<LoginState>>> state,
                                   PaintedInteractions buttons, CodeBoxValues code_boxes, EditedCodeBoxes edited_boxes,
                                   engine::ResMut<SubmitButtonDisabled> submit) {
    if (!state) return;
    if (edited_boxes.is_empty() && !form.is_changed() && !state->is_changed()) return;

    FormInputs inputs;
    inputs.email_blank = base::utf8::trim_white_space(form->email).empty();
    inputs.password_empty = form->password.view().empty();
    inputs.confirmation_empty = form->password_confirm.view().empty();
    inputs.register_mode = form->register_mode;
    for (const TextInput& box : code_boxes) inputs.every_code_box_empty = inputs.every_code_box_empty && box.text().empty();
    const std::optional<bool> disabled = submit_disabled((*state)->get(), inputs);
    if (!disabled) return;

    submit.set_if_neq(SubmitButtonDisabled{*disabled});
    // Even under the pointer: a disabled button shows no hover. Every Interaction write wakes the
    // pointer handlers, so only a button that is hovered or pressed is written.
    if (*disabled)
        for (auto interaction : buttons) interaction.set_if_neq(eui::Interaction::None);
}

void paint_submit_button(engine::Res<LoginFormData> form, engine::Res<SubmitButtonDisabled> submit,
                         PaintedBackgrounds buttons, NewPaintedButtons new_buttons, engine::Res<UiTheme> theme,
                         engine::Local<SubmitButtonPaint> painted) {
    const bool loading = form->loading;
    const bool request_ended = painted->loading && !loading;
    painted->loading = loading;
    std::optional<bool> dimmed;
    if (loading) {
        dimmed = true;
    } else if (request_ended) {
        // A request is sent only from an enabled form: the frame it ends shows the enabled colour,
        // whatever the form holds by then.
        dimmed = false;
    } else if (submit.is_changed() || !new_buttons.is_empty()) {
        dimmed = submit->disabled;
    } else if (submit->disabled.value_or(false)) {
        // The widgets' hover system paints every primary button whose pointer state changes, a new
        // button's first one included: a disabled button takes its dimmed colour back each frame
        // (written only where it differs, so a settled frame writes nothing).
        dimmed = true;
    }
    if (!dimmed) return;
    const eui::BackgroundColor wanted{*dimmed ? theme->accent_disabled : theme->accent};
    for (auto background : buttons) background.set_if_neq(wanted);
}

void LoadingAnimation::advance(float delta_seconds, float period) {
    elapsed += delta_seconds;
    if (elapsed < period) return;
    elapsed = 0.0f;
    step = static_cast<std::uint8_t>((step + 1) % 3);
}

void LoadingAnimation::animate(engine::TimeAlarm& time, float period) {
    const engine::Time::Duration passed = running ? time.since_last_run() : time->delta();
    running = true;
    advance(std::chrono::duration<float>(passed).count(), period);
    // The step is summed in float seconds, so the wait is the shortest one whose float sum reaches
    // the period: the exact difference can be a few nanoseconds off it either way, and a wait that
    // misses a frame landing on the period shows the step a frame late. A float's spacing here is
    // tens of nanoseconds, so the search takes a few dozen steps at most.
    using Ns = engine::Time::Duration;
    const auto reaches = [&](Ns wait) { return elapsed + std::chrono::duration<float>(wait).count() >= period; };
    auto wait = std::chrono::ceil<Ns>(std::chrono::duration<double>(period - elapsed));
    while (!reaches(wait)) wait += Ns(1);
    while (wait > Ns::zero() && reaches(wait - Ns(1))) wait -= Ns(1);
    time.wake_after(wait);
}

std::string_view loading_dots(std::uint8_t step) {
    static constexpr std::string_view kDots[] = {".", "..", "..."};
    return kDots[step % 3];
}

void update_submit_button_loading(engine::Res<LoginFormData> form,
                                  engine::Query<eui::Text, engine::With<SubmitButtonText>> texts,
                                  engine::Local<LoadingAnimation> animation, engine::TimeAlarm time,
                                  engine::Res<LoginTimings> timings) {
    if (form->loading) {
        animation->animate(time, timings->loading_dot_period);
        // The dots change once a period; the text is written only then.
        for (auto text : texts) replace_text_if_differs(text, std::string(loading_dots(animation->step)));
        return;
    }
    // Once, when the request has ended; the text comes back through restore_submit_button_text.
    if (!animation->at_rest()) *animation = LoadingAnimation{};
}

void restore_submit_button_text(engine::Res<LoginFormData> form,
                                std::optional<engine::Res<engine::State<LoginState>>> state,
                                engine::Res<locale::CurrentLanguage> language,
                                engine::Query<eui::Text, engine::With<SubmitButtonText>> texts) {
    if (form->loading || !state) return;
    if (!form.is_changed() && !language.is_changed()) return;
    // In the language just chosen: the process-wide one follows it only after this update step.
    const auto translated = [&](std::string_view key) { return locale::translate_in(language->language, key); };
    std::string wanted;
    switch ((*state)->get()) {
        case LoginState::EmailInput: wanted = "\u2192"; break;
        case LoginState::AwaitingCode: wanted = translated("code-form-submit"); break;
        case LoginState::CreatePassword: wanted = translated("password-create-submit"); break;
        case LoginState::ResetPassword: wanted = translated("password-reset-submit"); break;
        case LoginState::LoggedIn: return;
    }
    for (auto text : texts) replace_text_if_differs(text, wanted);
}

void update_quick_access_button_loading(engine::Res<SessionData> session,
                                        engine::Query<eui::Text, engine::With<QuickAccessNickname>> names,
                                        engine::Local<LoadingAnimation> animation, engine::TimeAlarm time,
                                        engine::Res<LoginTimings> timings) {
    if (session->refreshing) {
        animation->animate(time, timings->loading_dot_period);
        for (auto text : names) replace_text_if_differs(text, std::string(loading_dots(animation->step)));
        return;
    }
    if (!session.is_changed()) return;
    *animation = LoadingAnimation{};
    if (session->nickname)
        for (auto text : names) replace_text_if_differs(text, *session->nickname);
}

void paint_quick_access_button(
    engine::Res<SessionData> session,
    engine::Query<eui::BackgroundColor, engine::With<QuickAccessButton>> buttons,
    engine::Query<engine::Entity, engine::With<QuickAccessButton>, engine::Added<eui::BackgroundColor>> new_buttons,
    engine::Res<UiTheme> theme) {
    if (!session.is_changed() && new_buttons.is_empty()) return;
    // Also when the answer took the nickname away: the button is no longer busy.
    const eui::BackgroundColor wanted{session->refreshing ? theme->accent_disabled : theme->accent};
    for (auto background : buttons) background.set_if_neq(wanted);
}

}  // namespace tovik::ui::login
