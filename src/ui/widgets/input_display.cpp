/*
 * Computes the display row, scroll offset and press position of a text box. Positions are
 * character indices, not bytes, and widths rest on one estimated glyph width, so scrolling and
 * clicking use the same columns. The functions change nothing in the box; they return values for
 * the caller to apply.
 */
#include "ui/widgets/input_display.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.hpp"

namespace tovik::ui {
namespace {

// Appends the characters from `from` up to but not including `to`; an empty or reversed range adds
// nothing.
void fill(base::SecretString& out, std::string_view text, std::size_t from, std::size_t to, bool masked) {
    auto& s = out.storage();
    if (to <= from) return;
    if (!masked) {
        const std::string_view part = base::utf8::char_slice(text, from, to);
        s.append(part.data(), part.size());
        return;
    }
    // One bullet per character, whatever its byte length, so caret columns are the same masked and
    // revealed.
    for (std::size_t i = from; i < to; ++i) s.append(kMaskChar);
}

std::size_t saturating_count(double v) {
    if (!(v > 0)) return 0;  // negative or not a number
    // Casting a double that does not fit is undefined, so such values stop at the maximum.
    if (v >= static_cast<double>(std::numeric_limits<std::size_t>::max()))
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(v);
}

}  // namespace

InputPieces compute_input_pieces(const TextInput& input, bool focused, bool revealed) {
    InputPieces p;
    const std::string_view text = input.text();
    const std::size_t n = base::utf8::char_count(text);
    p.masked = input.mode == TextInputMode::Secret && !revealed;
    p.focused = focused;

    std::size_t start = input.cursor;
    std::size_t end = input.cursor;
    if (input.selection_anchor) {
        // The anchor may lie on either side of the caret; both ends are sorted and limited to the
        // text length.
        start = std::min(std::min(*input.selection_anchor, input.cursor), n);
        end = std::min(std::max(*input.selection_anchor, input.cursor), n);
    }
    const std::size_t first = input.multiline ? 0 : input.scroll_offset;

    if (n == 0) {
        p.display = base::SecretString(input.placeholder);
        p.display_is_placeholder = true;
    } else {
        fill(p.display, text, 0, n, p.masked);
    }
    if (!focused) return p;

    if (start >= first) fill(p.before, text, first, start, p.masked);
    p.selection_shown = start < end;
    // Starts at the first visible character if the selection began further left, and the outer min
    // leaves an empty range if all of it is scrolled away.
    if (p.selection_shown) fill(p.selected, text, std::min(std::max(start, first), end), end, p.masked);
    p.caret_shown = !p.selection_shown;
    if (end < n) fill(p.after, text, end, n, p.masked);
    return p;
}

std::size_t scrolled_offset(const TextInput& input, bool focused, float laid_out_width, float font_size_md) {
    if (input.multiline) return input.scroll_offset;
    if (!focused) return 0;
    float width = laid_out_width;
    // The eye button covers this strip, so a caret there would be hidden.
    if (input.mode == TextInputMode::Secret) width -= kEyeStripWidth;
    const double visible_f = std::floor(static_cast<double>(std::max(width, 1.0f)) /
                                        static_cast<double>(estimated_char_width(font_size_md)));
    // At least one column, so that a very narrow box still has a place for the caret.
    const std::size_t visible = std::max<std::size_t>(saturating_count(visible_f), 1);
    // Must come before the subtraction below, which would wrap around for a caret left of the
    // offset.
    if (input.cursor < input.scroll_offset) return input.cursor;
    // Puts the caret in the last visible column: with 22 columns and the caret at 30, the offset
    // becomes 9.
    if (input.cursor - input.scroll_offset >= visible) return input.cursor + 1 - visible;
    return input.scroll_offset;
}

std::size_t caret_index_for_press(const TextInput& input, bool focused, std::optional<float> pointer_x, float centre_x,
                                  float width, float spacing_md, float font_size_md) {
    const std::size_t n = base::utf8::char_count(input.text());
    // A press without a pointer position puts the caret at the end.
    if (!pointer_x) return n;
    const float left = centre_x - width / 2.0f;
    const float offset = *pointer_x - left - spacing_md;
    // Rounds to the nearest gap between characters: 26 px into the text at 8.8 px per glyph is
    // 2.95, so column 3; with an offset of 9 the index is 12.
    const std::size_t column = saturating_count(std::round(static_cast<double>(std::max(offset, 0.0f)) /
                                                           static_cast<double>(estimated_char_width(font_size_md))));
    // A focused single-line box shows its row from scroll_offset on; an unfocused one is always at 0.
    const std::size_t first = focused && !input.multiline ? input.scroll_offset : 0;
    // The column may be saturated, so the sum is checked for overflow before adding.
    const std::size_t index = column > std::numeric_limits<std::size_t>::max() - first ? n : column + first;
    return std::min(n, index);
}

}  // namespace tovik::ui
