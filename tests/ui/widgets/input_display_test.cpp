#include "ui/widgets/input_display.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovik::ui {
namespace {

TextInput box(std::string value, std::size_t cursor = 0, std::optional<std::size_t> anchor = {},
              TextInputMode mode = TextInputMode::Plain) {
    TextInput in;
    in.set_text(value);
    in.placeholder = "E-mail";
    in.cursor = cursor;
    in.selection_anchor = anchor;
    in.mode = mode;
    return in;
}

std::string s(const base::SecretString& v) { return std::string(v.view()); }
const std::string dot = kMaskChar;

TEST(InputPieces, unfocused_box_shows_placeholder_when_empty_and_value_otherwise) {
    const InputPieces empty = compute_input_pieces(box(""), false, false);
    EXPECT_TRUE(empty.display_is_placeholder);
    EXPECT_EQ(s(empty.display), "E-mail");

    const InputPieces filled = compute_input_pieces(box("abc"), false, false);
    EXPECT_FALSE(filled.display_is_placeholder);
    EXPECT_EQ(s(filled.display), "abc");
}

TEST(InputPieces, secret_value_is_masked_unless_revealed_and_placeholder_never) {
    EXPECT_EQ(s(compute_input_pieces(box("abc", 0, {}, TextInputMode::Secret), false, false).display), dot + dot + dot);
    EXPECT_EQ(s(compute_input_pieces(box("abc", 0, {}, TextInputMode::Secret), false, true).display), "abc");
    EXPECT_EQ(s(compute_input_pieces(box("", 0, {}, TextInputMode::Secret), false, false).display), "E-mail");
    // A two-byte character is one bullet.
    EXPECT_EQ(s(compute_input_pieces(box("\xC3\xA9", 0, {}, TextInputMode::Secret), false, false).display), dot);
}

TEST(InputPieces, focused_box_splits_around_caret_or_selection) {
    struct Case {
        std::size_t cursor;
        std::optional<std::size_t> anchor;
        std::size_t scroll;
        const char *before, *selected, *after;
        bool selection, caret;
    };
    const Case cases[] = {
        {2, {}, 0, "he", "", "llo", false, true},
        {2, 4, 0, "he", "ll", "o", true, false},
        {4, 2, 0, "he", "ll", "o", true, false},
        {3, 3, 0, "hel", "", "lo", false, true},  // anchor equal to caret: no highlight, caret shown
        {9, 1, 0, "h", "ello", "", true, false},  // cut to the character count
        {4, {}, 2, "ll", "", "o", false, true},   // scrolled: the front is left out
        {4, 1, 2, "", "ll", "o", true, false},    // selection starting before the first visible one
        {0, {}, 0, "", "", "hello", false, true},
    };
    for (const Case& c : cases) {
        TextInput in = box("hello", c.cursor, c.anchor);
        in.scroll_offset = c.scroll;
        const InputPieces p = compute_input_pieces(in, true, false);
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursor << " scroll " << c.scroll);
        EXPECT_EQ(s(p.before), c.before);
        EXPECT_EQ(s(p.selected), c.selected);
        EXPECT_EQ(s(p.after), c.after);
        EXPECT_EQ(p.selection_shown, c.selection);
        EXPECT_EQ(p.caret_shown, c.caret);
    }
}

TEST(InputPieces, focused_empty_box_shows_no_placeholder_only_the_caret) {
    const InputPieces p = compute_input_pieces(box(""), true, false);
    EXPECT_TRUE(p.caret_shown);
    EXPECT_TRUE(p.before.empty());
    EXPECT_TRUE(p.after.empty());
}

TEST(InputPieces, multiline_box_shows_from_first_character_whatever_its_offset) {
    TextInput in = box("hello", 3);
    in.multiline = true;
    in.scroll_offset = 2;
    EXPECT_EQ(s(compute_input_pieces(in, true, false).before), "hel");
}

TEST(InputScroll, caret_is_kept_inside_the_visible_characters) {
    struct Case {
        const char* name;
        std::size_t cursor, offset;
        float width;
        TextInputMode mode;
        bool focused;
        std::size_t expected;
    };
    const Case cases[] = {
        {"caret_at_45_of_40_visible", 45, 0, 360, TextInputMode::Plain, true, 6},
        {"caret_inside_keeps_offset", 39, 0, 360, TextInputMode::Plain, true, 0},
        {"caret_at_the_edge_scrolls_by_one", 40, 0, 360, TextInputMode::Plain, true, 1},
        // 324 px for a secret box: 36 visible, four fewer than a plain box of the same size.
        {"secret_box_counts_36_px_less", 36, 0, 360, TextInputMode::Secret, true, 1},
        {"plain_box_same_caret_does_not_move", 36, 0, 360, TextInputMode::Plain, true, 0},
        {"caret_left_of_offset_pulls_it_back", 3, 10, 360, TextInputMode::Plain, true, 3},
        {"one_character_of_room_follows_the_caret", 7, 0, 5, TextInputMode::Plain, true, 7},
        {"zero_width_counts_as_one_character", 7, 0, 0, TextInputMode::Plain, true, 7},
        {"unfocused_box_returns_to_0", 45, 6, 360, TextInputMode::Plain, false, 0},
    };
    for (const Case& c : cases) {
        TextInput in = box(std::string(60, 'x'), c.cursor, {}, c.mode);
        in.scroll_offset = c.offset;
        EXPECT_EQ(scrolled_offset(in, c.focused, c.width, 16.0f), c.expected) << c.name;
    }
}

TEST(InputScroll, multiline_box_never_scrolls) {
    TextInput in = box(std::string(60, 'x'), 50);
    in.multiline = true;
    EXPECT_EQ(scrolled_offset(in, true, 100, 16.0f), 0u);
}

TEST(PressToCaret, press_position_gives_the_column_under_the_pointer) {
    // Box 360 px wide centred at x = 200: left edge 20, text row from 36.
    struct Case {
        std::optional<float> x;
        const char* value;
        std::size_t expected;
    };
    const Case cases[] = {
        {60.0f, "hello world", 3},   // 40 px right of the edge: round(24 / 8.8)
        {340.0f, "hello", 5},        // far right of the text: the end
        {25.0f, "hello", 0},         // left of the inner inset
        {std::nullopt, "hello", 5},  // no pointer in the window: the end
        {60.0f, "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(caret_index_for_press(box(c.value), false, c.x, 200, 360, 16, 16), c.expected) << c.value;
}

TEST(PressToCaret, press_in_a_scrolled_focused_box_counts_the_hidden_characters) {
    TextInput in = box(std::string(60, 'x'), 50);
    in.scroll_offset = 20;
    // Three columns into the visible row is character 23 of the value, not 3.
    EXPECT_EQ(caret_index_for_press(in, true, 60.0f, 200, 360, 16, 16), 23u);
    // An unfocused box shows its row from the first character, whatever offset it still holds.
    EXPECT_EQ(caret_index_for_press(in, false, 60.0f, 200, 360, 16, 16), 3u);
}

}  // namespace
}  // namespace tovik::ui
