/*
 * Turns interaction states and elapsed time into colours, check marks, countdown texts and the
 * window's pointer icon. The hover and checkbox systems visit only entities whose Interaction
 * changed, while the countdown and cursor systems look at all their matches on each run. Both
 * cursor systems condense their queries into a PointerTargets, let the choice functions decide and
 * hand a result to set_cursor; no result leaves the icon as it is. AnyScrollbarDragging is shared
 * here: one system clears it, the button cursor reads it.
 */
#include "ui/widgets/buttons.hpp"

#include <chrono>
#include <cmath>

#include "ui/widgets/cursor.hpp"

namespace tovik::ui {

namespace eui = engine::ui;

namespace {

// Hovered and pressed both count as active, since only None is excluded; a query without matches
// gives false.
template <class Q>
bool any_active(const Q& q) {
    for (const Interaction i : q)
        if (i != Interaction::None) return true;
    return false;
}

// Inserted only when the window shows another icon: an insert counts as a change of the window.
void set_cursor(engine::Commands& commands, const WindowQuery& windows, engine::SystemCursor cursor) {
    auto window = windows.single();
    // Without a single window to act on, the request is dropped.
    if (!window) return;
    auto [entity, shown] = *window;
    // The icon component is optional, so a window that has none yet falls through to the insert.
    if (shown && shown->cursor == cursor) return;
    commands.entity(entity).insert(engine::CursorIcon{cursor});
}

// The time until a running countdown's "mm:ss" (whole seconds rounded up) shows one second less.
// Rounded down: a wake a hair early only asks again, a late one would hold the old text a frame.
engine::Time::Duration until_next_countdown_second(float remaining) {
    const double r = static_cast<double>(remaining);
    // Expects r above 0. At 2.3 the text shows 3 and the step is 2.3 - 2 = 0.3 s; at exactly 3.0
    // it is a full second, never 0.
    const double step = r - (std::ceil(r) - 1.0);
    return engine::Time::Duration(static_cast<engine::Time::Duration::rep>(std::floor(step * 1e9)));
}

}  // namespace

void reset_scrollbar_dragging(engine::ResMut<AnyScrollbarDragging> dragging) {
    // Read first and write only when set, so that a run with no drag to clear does not mark the
    // resource as changed.
    if (dragging.get().value) dragging->value = false;
}

// Hovered and pressed share the accent_hover colour. A new theme alone repaints nothing here,
// because the filter waits for a change of Interaction.
void handle_button_hover(
    engine::Query<const Interaction, eui::BackgroundColor, engine::With<PrimaryButton>, engine::Changed<Interaction>>
        buttons,
    engine::Res<UiTheme> theme) {
    for (auto [interaction, background] : buttons)
        background.set_if_neq(eui::BackgroundColor{interaction == Interaction::None ? theme->accent : theme->accent_hover});
}

void handle_text_link_hover(
    engine::Query<const Interaction, eui::BorderColor, engine::With<TextLinkButton>, engine::Changed<Interaction>>
        links,
    engine::Res<UiTheme> theme) {
    for (auto [interaction, border] : links)
        border.set_if_neq(eui::BorderColor{interaction == Interaction::None ? kTransparent : theme->accent});
}

// Walks from the checkbox to its CheckboxBox children and on to their CheckboxIcon children.
// Painting happens only on a press, so a write to checked from elsewhere is not drawn by this
// system.
void handle_checkbox_click(
    engine::Query<const Interaction, CheckboxState, const engine::Children, engine::With<Checkbox>,
                  engine::Changed<Interaction>>
        boxes,
    engine::Query<eui::BackgroundColor, eui::BorderColor, const engine::Children, engine::With<CheckboxBox>> squares,
    engine::Query<eui::Text, engine::With<CheckboxIcon>> marks, engine::Res<UiTheme> theme) {
    for (auto [interaction, state, children] : boxes) {
        // The toggle happens on the press itself, not on release.
        if (interaction != Interaction::Pressed) continue;
        state->checked = !state.get().checked;
        const bool checked = state.get().checked;
        for (engine::Entity child : children) {
            auto square = squares.get(child);
            if (!square) continue;
            auto& [background, border, square_children] = *square;
            background->color = checked ? theme->accent : kTransparent;
            border->color = checked ? theme->accent : theme->border;
            for (engine::Entity m : square_children) {
                auto mark = marks.get(m);
                if (!mark) continue;
                eui::Text& text = **mark;
                // The write below needs a first span, and a text may still have none.
                if (text.paragraph.spans.empty()) text.paragraph.spans.emplace_back();
                text.paragraph.spans[0].text = checked ? "x" : "";
                text.paragraph.spans[0].color = checked ? theme->text_on_accent : kTransparent;
            }
        }
    }
}

void update_countdown_timers(engine::TimeAlarm time,
                             engine::Query<CountdownTimer, eui::Text, engine::With<CountdownText>> countdowns) {
    for (auto [timer, text] : countdowns) {
        // Written as a negated comparison so that NaN is skipped along with 0 and negative values.
        if (timer.get().stopped || !(timer.get().remaining > 0.0f)) continue;
        // A countdown (re)started since the last run counts from its own frame, not from that run.
        const engine::Time::Duration dt = timer.is_changed() ? time->delta() : time.since_last_run();
        auto shown = step_countdown(*timer, std::chrono::duration<float>(dt).count());
        // Asks for the next run just when the text is due to change: 61.25 s left shows "01:02"
        // and wakes after 0.25 s, when 61.0 gives "01:01". At 0 no further wake is requested.
        if (timer.get().remaining > 0.0f) time.wake_after(until_next_countdown_second(timer.get().remaining));
        if (!shown) continue;
        // "mm:ss" changes once a second; the text is written (and laid out again) only then.
        const auto& spans = text.get().paragraph.spans;
        if (!spans.empty() && spans[0].text == *shown) continue;
        if (text->paragraph.spans.empty()) text->paragraph.spans.emplace_back();
        text->paragraph.spans[0].text = std::move(*shown);
    }
}

// thumb_active stays false here because OtherButtonQuery does not exclude thumbs, so a hovered
// thumb already arrives as other_button_active.
void handle_input_cursor(engine::Commands commands, InputPointerQuery inputs, OtherButtonQuery buttons,
                         WindowQuery windows) {
    PointerTargets t;
    t.window_count = windows.count();
    t.input_active = any_active(inputs);
    t.other_button_active = any_active(buttons);
    if (auto cursor = input_cursor_choice(t)) set_cursor(commands, windows, *cursor);
}

// PlainButtonQuery leaves thumbs out, so they are reported separately. Over an input alone the
// choice is empty, which keeps this system from replacing the text beam with the arrow.
void handle_button_cursor(engine::Commands commands, PlainButtonQuery buttons, InputPointerQuery inputs,
                          ThumbQuery thumbs, engine::Res<AnyScrollbarDragging> dragging, WindowQuery windows) {
    PointerTargets t;
    t.window_count = windows.count();
    t.other_button_active = any_active(buttons);
    t.thumb_active = any_active(thumbs);
    t.scrollbar_dragging = dragging->value;
    t.input_active = any_active(inputs);
    if (auto cursor = button_cursor_choice(t)) set_cursor(commands, windows, *cursor);
}

}  // namespace tovik::ui
