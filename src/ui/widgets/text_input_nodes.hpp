#pragma once
// The node tree of a text box and the systems that keep it in step with the box state: display
// pieces, horizontal scroll, focus by press and Escape.
#include "engine/app/alarm.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "ui/components.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/input_systems.hpp"

namespace tovik::ui {

struct InputInner {};
struct InputTextDisplay {};
struct InputTextBefore {};
struct InputTextSelected {};
struct InputCursorBar {};
struct InputTextAfter {};

struct InputTextStyle {
    engine::ui::FontId font = 0;
    float size = 16.0f;
};

// Adds the inner row and its five pieces under the box being built; the box shows
// `initial_text` in `initial_color` at once.
void spawn_input_internals(engine::ChildBuilder& parent, const InputTextStyle& style, const UiTheme& theme,
                           std::string initial_text, engine::ui::Color initial_color, float right_reserve);

using PieceQuery =
    engine::Query<engine::Entity, engine::ui::Node, engine::ui::Text, engine::Has<InputTextDisplay>,
                  engine::Has<InputTextBefore>, engine::Has<InputTextSelected>, engine::Has<InputTextAfter>>;
using CaretQuery =
    engine::Query<engine::Entity, engine::ui::Visibility, engine::ui::BackgroundColor, engine::With<InputCursorBar>>;

void update_input_display(engine::Query<const TextInput, const engine::Children, engine::Has<InputFocused>,
                                        engine::Optional<const PasswordReveal>>
                              inputs,
                          engine::Query<const engine::Children, engine::With<InputInner>> inners, PieceQuery pieces,
                          CaretQuery carets, engine::Res<UiTheme> theme, engine::Res<CursorBlinkState> blink);

void update_input_scroll(engine::Query<TextInput, const engine::ui::ComputedNode, engine::Has<InputFocused>> inputs,
                         engine::Res<UiTheme> theme);

// State of handle_input_focus kept between frames: the input last pressed and when.
struct LastInputPress {
    std::optional<engine::Entity> input;
    double time = 0.0;
};
inline constexpr double kDoublePressSeconds = 0.5;

void handle_input_focus(
    engine::Commands commands,
    engine::Query<engine::Entity, const engine::ui::Interaction, const TextInput, const engine::ui::ComputedNode,
                  engine::Has<InputFocused>, engine::With<UiInput>, engine::Changed<engine::ui::Interaction>>
        pressed,
    engine::Query<engine::Entity, engine::With<InputFocused>> focused,
    engine::Query<engine::ui::BorderColor, engine::With<UiInput>> borders, engine::Query<const engine::Window> windows,
    engine::Res<UiTheme> theme, engine::TimeAlarm time, engine::Local<LastInputPress> last);

void handle_input_escape(engine::Commands commands, engine::EventReader<engine::KeyboardInput> keys,
                         engine::Query<engine::Entity, engine::With<InputFocused>> focused,
                         engine::Query<engine::ui::BorderColor, engine::With<UiInput>> borders,
                         engine::Res<UiTheme> theme);

}  // namespace tovik::ui
