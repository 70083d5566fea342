#pragma once
// Which pointer icon the two cursor systems ask for. Text inputs never count as buttons, and the
// hand stays during a scrollbar drag even when the pointer slides off the thumb.
#include <cstddef>
#include <optional>

#include "engine/window/window.hpp"

namespace tovik::ui {

// "active" means pressed or hovered this frame.
struct PointerTargets {
    bool input_active = false;         // some UiInput
    bool other_button_active = false;  // some button node that is neither UiInput nor ScrollbarThumb
    bool thumb_active = false;         // some ScrollbarThumb
    bool scrollbar_dragging = false;   // AnyScrollbarDragging
    std::size_t window_count = 0;
};

// The text beam over an input with no other button under the pointer; nothing otherwise.
std::optional<engine::SystemCursor> input_cursor_choice(const PointerTargets& t);
// Hand over buttons, thumbs and during drags, nothing over inputs, the arrow elsewhere.
std::optional<engine::SystemCursor> button_cursor_choice(const PointerTargets& t);

}  // namespace tovik::ui
