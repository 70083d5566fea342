#include "ui/widgets/input_systems.hpp"

#include <algorithm>

#include "ui/widgets/text_input.hpp"
#include "base/utf8.hpp"

namespace tovik::ui {

using engine::ButtonState;

void handle_keyboard_input(engine::EventReader<engine::KeyboardInput> keys,
                           engine::Res<engine::ButtonInput<engine::KeyCode>> held,
                           engine::NonSend<engine::SystemClipboard> clipboard,
                           engine::Query<TextInput, engine::With<InputFocused>, engine::Without<SpecialInput>> boxes) {
    // Judged once for all events of the run: the held-key table reflects the end of the frame.
    const bool shortcut = shortcut_state(*held);
    for (const engine::KeyboardInput& ev : keys.read()) {
        if (ev.state != ButtonState::Pressed) continue;
        for (auto input : boxes) {
            // Edit a copy so that a key which must not flag the box leaves it unmarked.
            TextInput edited = input.get();
            if (apply_key(edited, ev.logical_key, shortcut, clipboard->clipboard.get())) *input = std::move(edited);
        }
    }
}

void attach_input_history(
    engine::Commands commands,
    engine::Query<engine::Entity, const TextInput, engine::Added<TextInput>, engine::Without<SpecialInput>> added) {
    for (auto [entity, input] : added) commands.entity(entity).insert(make_input_history(input));
}

void track_input_history(engine::TimeAlarm time,
                         engine::Query<const TextInput, InputHistory, engine::Changed<TextInput>> changed) {
    const double now = std::chrono::duration<double>(time->elapsed()).count();
    for (auto [input, history] : changed) {
        const InputHistory& h = history.get();
        if (input.value == h.last_value && input.cursor == h.last_cursor) continue;  // nothing to record
        track_change(*history, input, now);
    }
}

void handle_input_undo(
    engine::EventReader<engine::KeyboardInput> keys, engine::Res<engine::ButtonInput<engine::KeyCode>> held,
    engine::Query<TextInput, InputHistory, engine::With<InputFocused>, engine::Without<SpecialInput>> boxes) {
    const bool active = shortcut_state(*held);
    for (const engine::KeyboardInput& ev : keys.read()) {
        if (!active || ev.state != ButtonState::Pressed) continue;
        const std::string& t = ev.logical_key.text;
        if (t != "z" && t != "Z") continue;
        for (auto [input, history] : boxes) {
            if (history.get().snapshots.empty()) continue;
            undo(*history, *input);
        }
    }
}

void apply_cursor_at_end(engine::Commands commands,
                         engine::Query<engine::Entity, TextInput, const CursorAtEnd> requests) {
    for (auto [entity, input, request] : requests) {
        const std::size_t n = base::utf8::char_count(input.get().text());
        if (request.select_all && n > 0) {
            input->selection_anchor = 0;
            input->cursor = n;
        } else {
            input->cursor = std::min(n, request.position);
            input->selection_anchor.reset();
        }
        commands.entity(entity).remove<CursorAtEnd>();
    }
}

void update_cursor_blink(engine::ResMut<CursorBlinkState> blink, engine::TimeAlarm time) {
    // The timer advances every frame, the caret flips about twice a second: the tick is written
    // without marking the state changed, so what draws the caret sees a change only on a flip and
    // a resting screen with a focused box redraws at the blink's pace, not at the frame rate.
    // A key press resets the timer, possibly earlier in this very frame: the time this system slept
    // before that reset must not count against the fresh period, or the caret would vanish at once.
    const bool reset_since_last_run =
        blink.is_changed() && blink.get().timer.elapsed() == engine::Timer::Duration::zero();
    CursorBlinkState& state = blink.bypass_change_detection();
    state.timer.tick(reset_since_last_run ? time->delta() : time.since_last_run());
    // A long frame spanning several periods still flips the caret only once.
    if (state.timer.just_finished()) blink->visible = !state.visible;
    time.wake_after(state.timer.remaining());
}

void reset_cursor_blink_on_input(engine::ResMut<CursorBlinkState> blink,
                                 engine::EventReader<engine::KeyboardInput> keys,
                                 engine::Query<engine::Entity, engine::With<InputFocused>> focused) {
    if (focused.is_empty()) {
        keys.clear();
        return;
    }
    for (const engine::KeyboardInput& ev : keys.read()) {
        if (ev.state != ButtonState::Pressed) continue;
        blink->timer.reset();
        blink->visible = true;
    }
}

}  // namespace tovik::ui
