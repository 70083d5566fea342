#pragma once
// Components shared by the launcher's screens and the widget systems that serve them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/secret.hpp"

namespace tovik::ui {

enum class TextInputMode : std::uint8_t { Plain = 0, Lowercase = 1, Secret = 2 };

// The state of one text box. Every position counts characters (Unicode scalar values), never bytes.
// The value lives in a wiping buffer whatever the mode: a password box's text is then never left
// behind in freed memory when it is edited, replaced or dropped.
struct TextInput {
    base::SecretString value;
    std::string placeholder;
    std::size_t max_len = 256;
    std::size_t cursor = 0;
    std::optional<std::size_t> selection_anchor;
    std::size_t scroll_offset = 0;
    bool multiline = false;
    TextInputMode mode = TextInputMode::Plain;

    std::string_view text() const { return value.view(); }
    void set_text(std::string_view text) { value = base::SecretString(text); }
};

struct UiInput {};
struct UiButton {};
struct InputFocused {};
struct ScrollbarThumb {};

// True only during a frame in which a scrollbar thumb is being dragged.
struct AnyScrollbarDragging {
    bool value = false;
};

}  // namespace tovik::ui
