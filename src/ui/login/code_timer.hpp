#pragma once
// The e-mail code's clock: the resend link's wait after each code sent, its text and colour, the
// restart of the wait and of the code countdown after a confirmed resend, and the way back to the
// e-mail form when the code has run out.
#include <optional>
#include <string>

#include "core/locale/plugin.hpp"
#include "core/locale/translate.hpp"
#include "engine/app/alarm.hpp"
#include "engine/app/state.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "networking/client.hpp"
#include "states/states.hpp"
#include "ui/login/resources.hpp"
#include "ui/login/timings.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/countdown.hpp"

namespace tovik::ui::login {

// On entry of the code and reset-password forms; the form being built brings its own countdown.
void start_resend_cooldown(engine::Res<engine::Time> time, engine::ResMut<ResendCooldown> cooldown,
                           engine::Res<LoginTimings> timings);

// The countdown's own text is written too on a restart, so it reads the full time in that frame
// whichever of this system and the countdown's runs first.
// The link's text as last translated: for the whole seconds still to wait (none once the code may be
// sent again) in one language. The wait changes its text once a second, not every frame.
struct ResendLinkText {
    struct Key {
        std::optional<unsigned> seconds;
        locale::TranslationEpoch epoch;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> made_for;
    std::string text;
};

// `translation` only marks the language change as an input; what it compares is `translation_epoch()`.
void update_resend_link(
    engine::TimeAlarm time, engine::Res<UiTheme> theme, engine::ResMut<ResendCooldown> cooldown,
    engine::Query<CountdownTimer, engine::ui::Text, engine::With<CodeTimerMarker>> countdowns,
    engine::Query<engine::ui::Text, engine::With<ResendCodeText>, engine::Without<CodeTimerMarker>> link_texts,
    engine::Res<LoginTimings> timings, std::optional<engine::Res<locale::ActiveTranslation>> translation,
    engine::Local<ResendLinkText> shown);

// A countdown at zero ends the code step: the connection drops its pending request and the flow
// goes back to an empty e-mail form. It acts in every run that finds a countdown at zero; it is run
// only when its inputs moved, which is once here: the countdown's write of zero wakes it, and the
// state it asks for replaces the form, countdown and all, before its next run.
void handle_code_timer_expired(engine::Query<const CountdownTimer, engine::With<CodeTimerMarker>> countdowns,
                               engine::Res<networking::NetworkClient> client, engine::ResMut<LoginFormData> form,
                               engine::ResMut<engine::NextState<LoginState>> next_state);

}  // namespace tovik::ui::login
