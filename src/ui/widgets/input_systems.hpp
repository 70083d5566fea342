#pragma once
// The text-box systems that work on the box state alone: keyboard editing, undo history, caret
// requests and the caret's blink.
#include <optional>
#include <utility>

#include "engine/app/alarm.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "engine/app/timer.hpp"
#include "engine/window/clipboard.hpp"
#include "engine/window/input.hpp"
#include "ui/components.hpp"
#include "ui/widgets/history.hpp"

namespace tovik::ui {

// A text box that a system of its own edits (the code boxes): no keyboard editing, no history.
struct SpecialInput {};
// While on, a Secret box shows its text in clear.
struct PasswordReveal {
    bool value = false;
};
// One-shot request to place the caret, removed once applied.
struct CursorAtEnd {
    std::size_t position = 0;
    bool select_all = false;
};

inline constexpr float kCaretBlinkSeconds = 0.53f;

struct CursorBlinkState {
    // The single-precision 0.53 turned into a duration, as the blink has always used.
    engine::Timer timer =
        engine::Timer::from_seconds(static_cast<double>(kCaretBlinkSeconds), engine::TimerMode::Repeating);
    bool visible = true;
};

void handle_keyboard_input(engine::EventReader<engine::KeyboardInput> keys,
                           engine::Res<engine::ButtonInput<engine::KeyCode>> held,
                           engine::NonSend<engine::SystemClipboard> clipboard,
                           engine::Query<TextInput, engine::With<InputFocused>, engine::Without<SpecialInput>> boxes);

void attach_input_history(
    engine::Commands commands,
    engine::Query<engine::Entity, const TextInput, engine::Added<TextInput>, engine::Without<SpecialInput>> added);
void track_input_history(engine::TimeAlarm time,
                         engine::Query<const TextInput, InputHistory, engine::Changed<TextInput>> changed);
void handle_input_undo(
    engine::EventReader<engine::KeyboardInput> keys, engine::Res<engine::ButtonInput<engine::KeyCode>> held,
    engine::Query<TextInput, InputHistory, engine::With<InputFocused>, engine::Without<SpecialInput>> boxes);

void apply_cursor_at_end(engine::Commands commands,
                         engine::Query<engine::Entity, TextInput, const CursorAtEnd> requests);

void update_cursor_blink(engine::ResMut<CursorBlinkState> blink, engine::TimeAlarm time);
void reset_cursor_blink_on_input(engine::ResMut<CursorBlinkState> blink,
                                 engine::EventReader<engine::KeyboardInput> keys,
                                 engine::Query<engine::Entity, engine::With<InputFocused>> focused);

}  // namespace tovik::ui
