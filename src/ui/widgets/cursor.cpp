#include "ui/widgets/cursor.hpp"

namespace tovik::ui {

std::optional<engine::SystemCursor> input_cursor_choice(const PointerTargets& t) {
    // A thumb carries the button behaviour too, so it counts among the other buttons here.
    if (t.window_count != 1 || !t.input_active || t.other_button_active || t.thumb_active) return std::nullopt;
    return engine::SystemCursor::Text;
}

std::optional<engine::SystemCursor> button_cursor_choice(const PointerTargets& t) {
    if (t.window_count != 1) return std::nullopt;
    if (t.other_button_active || t.thumb_active) return engine::SystemCursor::Pointer;
    if (t.scrollbar_dragging) return engine::SystemCursor::Pointer;
    if (t.input_active) return std::nullopt;
    return engine::SystemCursor::Default;
}

}  // namespace tovik::ui
