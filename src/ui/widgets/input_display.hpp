#pragma once
// What a text box shows and where its caret lands: the split of the value into the pieces of the
// display row, the horizontal scroll that keeps the caret in view, and the caret index under a
// press. All of it is arithmetic on character counts and the theme's glyph-width estimate.
#include <cstddef>
#include <string>

#include "base/secret.hpp"
#include "ui/components.hpp"

namespace tovik::ui {

inline constexpr const char* kMaskChar = "\xE2\x80\xA2";  // U+2022 BULLET
// Width of the eye button's strip on the right of a password box.
inline constexpr float kEyeStripWidth = 36.0f;

// The display texts hold the password in the clear while it is revealed, so they wipe too.
struct InputPieces {
    bool masked = false;
    bool focused = false;
    // Unfocused row: the whole value (or its mask), or the placeholder when empty.
    base::SecretString display;
    bool display_is_placeholder = false;
    // Focused row.
    base::SecretString before;
    base::SecretString selected;
    bool selection_shown = false;
    bool caret_shown = false;  // before the blink is taken into account
    base::SecretString after;
};

InputPieces compute_input_pieces(const TextInput& input, bool focused, bool revealed);

// Glyph width the box assumes for every character (font_size_md × 0.55).
inline float estimated_char_width(float font_size_md) { return font_size_md * 0.55f; }

// The new scroll offset of a single-line box; multi-line boxes keep theirs untouched.
std::size_t scrolled_offset(const TextInput& input, bool focused, float laid_out_width, float font_size_md);

// Caret index for a press at pointer x on a box centred at centre_x. The column under the pointer
// counts from the first visible character, so a focused box that has scrolled adds its offset;
// without it a click lands as many characters left of the pointer as the box has scrolled.
std::size_t caret_index_for_press(const TextInput& input, bool focused, std::optional<float> pointer_x, float centre_x,
                                  float width, float spacing_md, float font_size_md);

}  // namespace tovik::ui
