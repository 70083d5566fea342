#include "ui/login/code_timer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "ui/login/span_text.hpp"

namespace tovik::ui::login {

namespace eui = engine::ui;

void start_resend_cooldown(engine::Res<engine::Time> time, engine::ResMut<ResendCooldown> cooldown,
                           engine::Res<LoginTimings> timings) {
    cooldown->until = time->elapsed_secs() + timings->resend_cooldown;
    cooldown->restart = false;
}

void update_resend_link(
    engine::Res<engine::Time> time, engine::Res<UiTheme> theme, engine::ResMut<ResendCooldown> cooldown,
    engine::Query<CountdownTimer, eui::Text, engine::With<CodeTimerMarker>> countdowns,
    engine::Query<eui::Text, engine::With<ResendCodeText>, engine::Without<CodeTimerMarker>> link_texts,
    engine::Res<LoginTimings> timings, std::optional<engine::Res<locale::ActiveTranslation>> /*translation*/,
    engine::Local<ResendLinkText> shown) {
    const float now = time->elapsed_secs();
    if (cooldown.get().restart) {
        cooldown->restart = false;
        cooldown->until = now + timings->resend_cooldown;
        for (auto [timer, text] : countdowns) {
            *timer = CountdownTimer{timings->code_validity, false};
            replace_text_if_differs(text, format_countdown(timings->code_validity));
        }
    }

    if (link_texts.is_empty()) return;
    // (now + wait) - now can come out an ulp above the wait in single precision, which would read
    // one second more than the wait for the whole first second.
    const float left = std::min(std::ceil(cooldown.get().until - now), timings->resend_cooldown);
    const ResendLinkText::Key key{left > 0.0f ? std::optional<unsigned>(static_cast<unsigned>(left)) : std::nullopt,
                                  locale::translation_epoch()};
    if (shown->made_for != key) {
        shown->text = key.seconds
                          ? locale::translate("code-resend-wait", {{"seconds", static_cast<double>(*key.seconds)}})
                          : locale::translate("code-resend");
        shown->made_for = key;
    }
    const eui::Color colour = key.seconds ? theme->text_muted : theme->accent;
    for (auto text : link_texts) {
        replace_text_if_differs(text, shown->text);
        if (text.get().paragraph.spans[0].color != colour) text->paragraph.spans[0].color = colour;
    }
}

void handle_code_timer_expired(engine::Query<const CountdownTimer, engine::With<CodeTimerMarker>> countdowns,
                               engine::Res<networking::NetworkClient> client, engine::ResMut<LoginFormData> form,
                               engine::ResMut<engine::NextState<LoginState>> next_state) {
    for (const CountdownTimer& timer : countdowns) {
        if (timer.remaining > 0.0f) continue;
        engine::log::info("Verification code expired - back to the email screen");
        client->requests.send(networking::NetworkRequest{networking::request::Cancel{}});
        form->email.clear();
        form->keep_login = false;
        form->validation_error.reset();
        form->loading = false;
        next_state->set(LoginState::EmailInput);
    }
}

}  // namespace tovik::ui::login
