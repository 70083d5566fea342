/*
 * Records undo steps by comparing a box with the value last seen. A change that starts a new step
 * stores the previous value and caret; undo puts the newest one back and aligns the last-seen
 * state with it.
 */
#include "ui/widgets/history.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace tovik::ui {

InputHistory make_input_history(const TextInput& input) {
    InputHistory h;
    h.last_value = input.value;
    h.last_cursor = input.cursor;
    return h;
}

void track_change(InputHistory& history, const TextInput& input, double now, const HistoryTimings& timings) {
    if (input.value.view() == history.last_value.view()) {
        // A caret move alone makes no step, but the next snapshot must restore this caret.
        history.last_cursor = input.cursor;
        return;
    }
    const std::size_t now_chars = base::utf8::char_count(input.value.view());
    const std::size_t old_chars = base::utf8::char_count(history.last_value.view());
    const bool one_longer = now_chars == old_chars + 1;
    // Each character renews the gap: inserts at 0.0, 0.8 and 1.6 s form one step. A deletion or a
    // paste of two characters starts another.
    const bool continues_run =
        one_longer && history.last_was_insert && now - history.last_change_time <= timings.typing_run_gap_seconds;
    if (!continues_run) {
        // Moves last_value out, so it must come before the refill below.
        history.snapshots.push_back(InputSnapshot{std::move(history.last_value), history.last_cursor});
        while (history.snapshots.size() > timings.max_snapshots) history.snapshots.pop_front();
    }
    history.last_value = input.value;
    history.last_cursor = input.cursor;
    history.last_was_insert = one_longer;
    history.last_change_time = now;
}

bool undo(InputHistory& history, TextInput& input) {
    if (history.snapshots.empty()) return false;
    InputSnapshot snap = std::move(history.snapshots.back());
    history.snapshots.pop_back();
    const std::size_t caret = std::min(snap.cursor, base::utf8::char_count(snap.text.view()));
    // Keeps the next track_change from recording the undo itself as an edit.
    history.last_value = snap.text;
    input.value = std::move(snap.text);
    input.cursor = caret;
    input.selection_anchor.reset();
    history.last_cursor = caret;
    // Typing after an undo starts a new step.
    history.last_was_insert = false;
    return true;
}

}  // namespace tovik::ui
