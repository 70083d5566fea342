#include "ui/login/code_timer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "ui/login/span_text.hpp"

namespace tovik::ui::login {

namespace eui = engine::ui;

namespace {

// The whole seconds the link asks to wait at `now`, none once a code may be sent again.
// (now + wait) - now can come out an ulp above the wait in single precision, which would read
// one second more than the wait for the whole first second.
std::optional<unsigned> seconds_to_wait(float until, float now, float wait) {
    const float left = std::min(std::ceil(until - now), wait);
    return left > 0.0f ? std::optional<unsigned>(static_cast<unsigned>(left)) : std::nullopt;
}

float clock_seconds(engine::Time::Duration elapsed) { return std::chrono::duration<float>(elapsed).count(); }

// The first instant of the frame clock at which the link shows another number of seconds. Found on
// the clock's own single-precision seconds, as the link reads them: a moment worked out in exact
// arithmetic can fall a frame before or after the one in which the text changes.
engine::Time::Duration next_wait_change(float until, float wait, engine::Time::Duration now, unsigned shown) {
    using Duration = engine::Time::Duration;
    Duration same = now;
    Duration changed = now + std::chrono::seconds(shown + 2);  // past the end of any wait shown
    while (changed - same > Duration(1)) {
        const Duration mid = same + (changed - same) / 2;
        if (seconds_to_wait(until, clock_seconds(mid), wait) == std::optional<unsigned>(shown)) {
            same = mid;
        } else {
            changed = mid;
        }
    }
    return changed;
}

}  // namespace

void start_resend_cooldown(engine::Res<engine::Time> time, engine::ResMut<ResendCooldown> cooldown,
                           engine::Res<LoginTimings> timings) {
    cooldown->until = time->elapsed_secs() + timings->resend_cooldown;
    cooldown->restart = false;
}

void update_resend_link(
    engine::TimeAlarm time, engine::Res<UiTheme> theme, engine::ResMut<ResendCooldown> cooldown,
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
    const ResendLinkText::Key key{seconds_to_wait(cooldown.get().until, now, timings->resend_cooldown),
                                  locale::translation_epoch()};
    // Only the wait's whole seconds change the link with the clock; once it has run out, nothing does.
    if (key.seconds)
        time.wake_at(next_wait_change(cooldown.get().until, timings->resend_cooldown, time->elapsed(), *key.seconds));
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
