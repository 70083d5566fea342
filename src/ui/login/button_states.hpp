#pragma once
// The look of the form's buttons from the form data: enabled or disabled from what the current
// form needs, the dot animation while a request is in flight, the submit text put back after it,
// and the quick-access button's dots while a stored session is resumed.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/locale/plugin.hpp"
#include "engine/app/alarm.hpp"
#include "engine/app/state.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "states/states.hpp"
#include "ui/components.hpp"
#include "ui/login/resources.hpp"
#include "ui/login/timings.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

// Every entity with a LoginAction except the quick-access button and the switch-account link (whose
// own hover system paints it): the submit button, and the back button and the terms overlay's
// buttons wherever they exist.
using PaintedInteractions = engine::Query<engine::ui::Interaction, engine::With<LoginAction>,
                                          engine::Without<QuickAccessButton>, engine::Without<SwitchAccountLink>>;
using PaintedBackgrounds = engine::Query<engine::ui::BackgroundColor, engine::With<LoginAction>,
                                         engine::Without<QuickAccessButton>, engine::Without<SwitchAccountLink>>;
using NewPaintedButtons = engine::Query<engine::Entity, engine::Added<LoginAction>, engine::Without<QuickAccessButton>,
                                        engine::Without<SwitchAccountLink>>;
using CodeBoxValues = engine::Query<const TextInput, engine::Or<engine::With<CodeInputFirst>, engine::With<CodeInputSecond>>>;
using EditedCodeBoxes = engine::Query<engine::Entity, engine::Changed<TextInput>,
                                      engine::Or<engine::With<CodeInputFirst>, engine::With<CodeInputSecond>>>;

// What the current form needs before it can be sent: only emptiness counts, the form of the
// e-mail and the completeness of the code are checked at submit. None in the signed-in state,
// where the buttons are left as they are.
struct FormInputs {
    bool email_blank = true;  // empty once Unicode white space is trimmed
    bool password_empty = true;
    bool confirmation_empty = true;
    bool every_code_box_empty = true;
    bool register_mode = false;
};
std::optional<bool> submit_disabled(LoginState state, const FormInputs& inputs);

// Whether the current form lacks what it needs before it can be sent; none until a form was
// checked, and left as it was in the signed-in state.
struct SubmitButtonDisabled {
    std::optional<bool> disabled;
    friend bool operator==(const SubmitButtonDisabled&, const SubmitButtonDisabled&) = default;
};

// Recomputed on a code box edit, a form data change or a state transition; a disabled button also
// loses its hover.
void update_submit_button_disabled(engine::Res<LoginFormData> form,
                                   std::optional<engine::Res<engine::State<LoginState>>> state,
                                   PaintedInteractions buttons, CodeBoxValues code_boxes, EditedCodeBoxes edited_boxes,
                                   engine::ResMut<SubmitButtonDisabled> submit);

// Whether the last run saw a request in flight.
struct SubmitButtonPaint {
    bool loading = false;
};
// The one owner of the painted buttons' colour, from (disabled, loading): dimmed while the form is
// disabled or a request is in flight, the enabled colour otherwise and in the frame a request
// ends. Written only when it differs.
void paint_submit_button(engine::Res<LoginFormData> form, engine::Res<SubmitButtonDisabled> submit,
                         PaintedBackgrounds buttons, NewPaintedButtons new_buttons, engine::Res<UiTheme> theme,
                         engine::Local<SubmitButtonPaint> painted);

// One dot animation: ".", "..", "..." then "." again, one step per period; time beyond a step is
// dropped, so a long frame advances one step only.
struct LoadingAnimation {
    float elapsed = 0.0f;
    std::uint8_t step = 0;
    // Whether the previous run animated: the time since a run that did not is the idle gap before
    // the request, which must not count as a step.
    bool running = false;

    void advance(float delta_seconds, float period);
    bool at_rest() const { return elapsed <= 0.0f && step == 0 && !running; }
    // Advances by the time since the last run (one frame's time on the first) and asks for the run
    // at which the next step is due.
    void animate(engine::TimeAlarm& time, float period);
};
std::string_view loading_dots(std::uint8_t step);

// The submit text's dots while a request is in flight.
void update_submit_button_loading(engine::Res<LoginFormData> form,
                                  engine::Query<engine::ui::Text, engine::With<SubmitButtonText>> texts,
                                  engine::Local<LoadingAnimation> animation, engine::TimeAlarm time,
                                  engine::Res<LoginTimings> timings);

// After a request (the answer changes the form data) or a language change, in that language.
void restore_submit_button_text(engine::Res<LoginFormData> form,
                                std::optional<engine::Res<engine::State<LoginState>>> state,
                                engine::Res<locale::CurrentLanguage> language,
                                engine::Query<engine::ui::Text, engine::With<SubmitButtonText>> texts);

// The quick-access button's dots while a stored session is resumed, then the nickname.
void update_quick_access_button_loading(engine::Res<SessionData> session,
                                        engine::Query<engine::ui::Text, engine::With<QuickAccessNickname>> names,
                                        engine::Local<LoadingAnimation> animation, engine::TimeAlarm time,
                                        engine::Res<LoginTimings> timings);
// Its colour from whether the session is being resumed, written only when it differs.
void paint_quick_access_button(
    engine::Res<SessionData> session,
    engine::Query<engine::ui::BackgroundColor, engine::With<QuickAccessButton>> buttons,
    engine::Query<engine::Entity, engine::With<QuickAccessButton>, engine::Added<engine::ui::BackgroundColor>>
        new_buttons,
    engine::Res<UiTheme> theme);

}  // namespace tovik::ui::login
