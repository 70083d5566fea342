/*
 * Checks what one key press does to a text box, and which held keys turn a press into a shortcut.
 * A table row gives a starting box, a key, the control state and a clipboard; the parameterised
 * test loads them into a TextInput and a fake clipboard, calls apply_key once and compares text,
 * caret, anchor, return value and clipboard with the row. Carets and anchors count characters, not
 * bytes. Two plain tests add what the rows can't express: a null clipboard, and shortcut_state
 * working on a set of held keys.
 */
#include "ui/widgets/text_input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/window/fake/clipboard.hpp"

namespace tovik::ui {
namespace {

using engine::Key;
using engine::KeyCode;
using engine::NamedKey;

// Starting state of the box. The caret and the anchor are the two ends of the selection, in either
// order: {"abcd", 1, 3} selects "bc" just as {"hello", 4, 1} selects "ell". No anchor means no
// selection, while an anchor equal to the caret is an empty one.
struct Box {
    // Lets a row stop right after the caret. A row that needs a later argument writes {} for those
    // before it; for the mode, {} value-initialises the enum instead of taking the default
    // argument.
    Box(std::string v, std::size_t c, std::optional<std::size_t> a = {}, TextInputMode m = TextInputMode::Plain,
        bool ml = false, std::size_t max = 256)
        : value(std::move(v)), cursor(c), anchor(a), mode(m), multiline(ml), max_len(max) {}
    std::string value;
    // Counted in characters: "a\xC3\xA9z" is four bytes long, yet its end is 3. It may lie past
    // the text, as in the row with caret 9 in "ab", where typing appends and moves it to 10.
    std::size_t cursor;
    std::optional<std::size_t> anchor;
    TextInputMode mode;
    bool multiline;
    // Typing and pasting treat the limit differently. Typed text goes in whole if at least one
    // character fits: with limit 3, "ab" plus "xyz" becomes five characters. Pasted text is cut to
    // the room left: with limit 10 and seven characters present, three go in.
    std::size_t max_len;
};

// Clipboard as it is before the key. No text and empty text are different states: pasting ""
// succeeds and still removes the selection.
struct Clip {
    // The constructor below suppresses the implicit default one, and rows that don't care about
    // the clipboard write {}.
    Clip() = default;
    Clip(std::optional<std::string> t, bool fr = false, bool fw = false)
        : text(std::move(t)), fail_reads(fr), fail_writes(fw) {}
    std::optional<std::string> text;
    bool fail_reads = false;
    bool fail_writes = false;
};

// Filled by position, input first and expectation after it, so moving a field or adding one in the
// middle shifts the values in the table.
struct EditCase {
    const char* name;
    Box box;
    Key key;
    // Goes straight to apply_key, so the rows don't depend on shortcut_state.
    bool ctrl;
    Clip clip;
    std::string value;
    std::size_t cursor;
    std::optional<std::size_t> anchor;
    // Expected return value of apply_key, which doesn't mean "the text changed". Backspace at
    // position 0 gives true with nothing altered, while a copy gives false although the clipboard
    // has new text.
    bool flagged;
    std::optional<std::string> clip_after;
};

// Takes a string because one key press can carry a multi-byte character or several characters.
Key ch(const char* t) { return Key::character(t); }
Key named(NamedKey k) { return Key::of(k); }

constexpr auto Lower = TextInputMode::Lowercase;
constexpr auto Secret = TextInputMode::Secret;

// Several rows pin an order of steps. A selection is taken out before the limit applies to typing:
// with limit 3 and "bc" selected in "abc", "d" gives "ad". Line breaks are dropped before a paste
// is cut: "a\r\nbcdefghi" counts as "abcdefghi", of which "abc" fits after "1234567". A failing
// clipboard must leave text and selection alone, so nothing may be deleted before the read or
// write has succeeded.
const EditCase kEdits[] = {
    // typing
    {"typed_capital_is_lowered_in_lowercase_mode", {"", 0, {}, Lower}, ch("A"), false, {}, "a", 1, {}, true, {}},
    {"accented_capital_stays_in_lowercase_mode",
     {"", 0, {}, Lower},
     ch("\xC3\x89"),
     false,
     {},
     "\xC3\x89",
     1,
     {},
     true,
     {}},
    {"typing_inserts_at_the_caret", {"ac", 1}, ch("b"), false, {}, "abc", 2, {}, true, {}},
    {"full_box_ignores_a_typed_character_but_flags",
     {"abc", 3, {}, {}, false, 3},
     ch("d"),
     false,
     {},
     "abc",
     3,
     {},
     true,
     {}},
    {"typed_character_replaces_the_selection_of_a_full_box",
     {"abc", 3, 1, {}, false, 3},
     ch("d"),
     false,
     {},
     "ad",
     2,
     {},
     true,
     {}},
    {"multi_character_text_goes_in_whole_when_one_fits",
     {"ab", 2, {}, {}, false, 3},
     ch("xyz"),
     false,
     {},
     "abxyz",
     5,
     {},
     true,
     {}},
    {"space_types_a_blank", {"ab", 1}, named(NamedKey::Space), false, {}, "a b", 2, {}, true, {}},
    {"caret_past_the_end_inserts_at_the_end", {"ab", 9}, ch("c"), false, {}, "abc", 10, {}, true, {}},
    // Enter
    {"enter_in_single_line_box_does_nothing", {"ab", 2}, named(NamedKey::Enter), false, {}, "ab", 2, {}, false, {}},
    {"enter_in_multiline_box_inserts_line_feed",
     {"ab", 1, {}, {}, true},
     named(NamedKey::Enter),
     false,
     {},
     "a\nb",
     2,
     {},
     true,
     {}},
    {"enter_in_full_multiline_box_keeps_the_selection",
     {"abc", 3, 0, {}, true, 3},
     named(NamedKey::Enter),
     false,
     {},
     "abc",
     3,
     0,
     false,
     {}},
    {"enter_replaces_the_selection",
     {"abc", 3, 1, {}, true},
     named(NamedKey::Enter),
     false,
     {},
     "a\n",
     2,
     {},
     true,
     {}},
    // caret movement
    {"arrow_left_after_select_all_drops_selection_one_before_end",
     {"abc", 3, 0},
     named(NamedKey::ArrowLeft),
     false,
     {},
     "abc",
     2,
     {},
     true,
     {}},
    {"arrow_left_at_start_stays_and_flags", {"abc", 0}, named(NamedKey::ArrowLeft), false, {}, "abc", 0, {}, true, {}},
    {"arrow_right_stops_at_the_end", {"abc", 3}, named(NamedKey::ArrowRight), false, {}, "abc", 3, {}, true, {}},
    {"home_after_select_all_goes_to_0", {"abc", 3, 0}, named(NamedKey::Home), false, {}, "abc", 0, {}, true, {}},
    {"end_goes_to_the_character_count",
     {"a\xC3\xA9z", 0},
     named(NamedKey::End),
     false,
     {},
     "a\xC3\xA9z",
     3,
     {},
     true,
     {}},
    // deletion
    {"backspace_removes_a_two_byte_character_whole",
     {"a\xC3\xA9", 2},
     named(NamedKey::Backspace),
     false,
     {},
     "a",
     1,
     {},
     true,
     {}},
    {"backspace_at_start_does_nothing_but_flags",
     {"ab", 0},
     named(NamedKey::Backspace),
     false,
     {},
     "ab",
     0,
     {},
     true,
     {}},
    {"backspace_removes_the_selection_only",
     {"abcd", 1, 3},
     named(NamedKey::Backspace),
     false,
     {},
     "ad",
     1,
     {},
     true,
     {}},
    {"delete_removes_the_character_at_the_caret",
     {"a\xC3\xA9z", 1},
     named(NamedKey::Delete),
     false,
     {},
     "az",
     1,
     {},
     true,
     {}},
    {"delete_at_end_does_nothing", {"ab", 2}, named(NamedKey::Delete), false, {}, "ab", 2, {}, true, {}},
    {"empty_selection_is_removed_as_nothing", {"ab", 1, 1}, named(NamedKey::Delete), false, {}, "ab", 1, {}, true, {}},
    // keys that do nothing
    {"tab_does_nothing", {"ab", 1, 0}, named(NamedKey::Tab), false, {}, "ab", 1, 0, false, {}},
    {"arrow_up_does_nothing", {"ab", 1}, named(NamedKey::ArrowUp), false, {}, "ab", 1, {}, false, {}},
    {"dead_key_does_nothing", {"ab", 1}, named(NamedKey::Dead), false, {}, "ab", 1, {}, false, {}},
    // shortcuts
    {"ctrl_a_selects_all", {"abc", 1}, ch("a"), true, {}, "abc", 3, 0, true, {}},
    {"ctrl_a_on_empty_box_gives_empty_selection", {"", 0}, ch("a"), true, {}, "", 0, 0, true, {}},
    {"ctrl_a_works_in_secret_mode", {"pw", 0, {}, Secret}, ch("a"), true, {}, "pw", 2, 0, true, {}},
    {"ctrl_c_copies_the_selection_without_flag", {"hello", 4, 1}, ch("c"), true, {"old"}, "hello", 4, 1, false, "ell"},
    {"ctrl_shift_c_copies", {"hello", 4, 1}, ch("C"), true, {"old"}, "hello", 4, 1, false, "ell"},
    {"ctrl_c_without_selection_keeps_clipboard", {"hello", 4}, ch("c"), true, {"old"}, "hello", 4, {}, false, "old"},
    {"ctrl_c_in_secret_box_keeps_clipboard", {"pw", 2, 0, Secret}, ch("c"), true, {"old"}, "pw", 2, 0, false, "old"},
    {"ctrl_x_in_secret_box_does_nothing", {"pw", 2, 0, Secret}, ch("x"), true, {"old"}, "pw", 2, 0, false, "old"},
    {"ctrl_x_cuts_the_selection", {"hello", 4, 1}, ch("x"), true, {"old"}, "ho", 1, {}, true, "ell"},
    {"ctrl_x_with_failing_clipboard_keeps_text_and_selection",
     {"hello", 4, 1},
     ch("x"),
     true,
     {"old", false, true},
     "hello",
     4,
     1,
     false,
     "old"},
    {"paste_drops_cr_and_lf_in_single_line_box", {"", 0}, ch("v"), true, {"ab\r\ncd"}, "abcd", 4, {}, true, "ab\r\ncd"},
    {"paste_keeps_lf_in_multiline_box",
     {"", 0, {}, {}, true},
     ch("v"),
     true,
     {"ab\r\ncd"},
     "ab\ncd",
     5,
     {},
     true,
     "ab\r\ncd"},
    {"paste_takes_what_fits_after_dropping_line_breaks",
     {"1234567", 7, {}, {}, false, 10},
     ch("v"),
     true,
     {"a\r\nbcdefghi"},
     "1234567abc",
     10,
     {},
     true,
     "a\r\nbcdefghi"},
    {"paste_replaces_the_selection", {"hello", 4, 1}, ch("v"), true, {"EY"}, "hEYo", 3, {}, true, "EY"},
    {"paste_lowers_ascii_in_lowercase_mode",
     {"", 0, {}, Lower},
     ch("v"),
     true,
     {"AbC\xC3\x89"},
     "abc\xC3\x89",
     4,
     {},
     true,
     "AbC\xC3\x89"},
    {"paste_works_in_secret_mode", {"", 0, {}, Secret}, ch("v"), true, {"pw"}, "pw", 2, {}, true, "pw"},
    {"paste_with_no_room_still_removes_the_selection",
     {"abc", 3, 3, {}, false, 3},
     ch("v"),
     true,
     {"xyz"},
     "abc",
     3,
     {},
     true,
     "xyz"},
    {"failed_paste_keeps_the_selection_and_flags_nothing",
     {"abc", 3, 0},
     ch("v"),
     true,
     {"x", true},
     "abc",
     3,
     0,
     false,
     "x"},
    {"paste_of_empty_text_removes_the_selection", {"abc", 3, 0}, ch("v"), true, {""}, "", 0, {}, true, ""},
    {"ctrl_with_backspace_does_nothing", {"abc", 3}, named(NamedKey::Backspace), true, {}, "abc", 3, {}, false, {}},
    {"ctrl_with_arrow_does_nothing", {"abc", 3}, named(NamedKey::ArrowLeft), true, {}, "abc", 3, {}, false, {}},
    {"ctrl_with_space_does_nothing", {"abc", 3}, named(NamedKey::Space), true, {}, "abc", 3, {}, false, {}},
    {"ctrl_with_other_letter_does_nothing", {"abc", 3}, ch("b"), true, {}, "abc", 3, {}, false, {}},
};

class KeyboardEditing : public testing::TestWithParam<EditCase> {};

TEST_P(KeyboardEditing, key_gives_value_caret_anchor_flag_and_clipboard) {
    const EditCase& c = GetParam();
    TextInput in;
    // The text goes in first, so the row's caret and anchor stand whatever set_text does to them.
    in.set_text(c.box.value);
    in.cursor = c.box.cursor;
    in.selection_anchor = c.box.anchor;
    in.mode = c.box.mode;
    in.multiline = c.box.multiline;
    in.max_len = c.box.max_len;
    engine::FakeClipboard clip;
    clip.text = c.clip.text;
    clip.fail_reads = c.clip.fail_reads;
    clip.fail_writes = c.clip.fail_writes;

    const bool flagged = apply_key(in, c.key, c.ctrl, &clip);

    EXPECT_EQ(in.text(), c.value);
    EXPECT_EQ(in.cursor, c.cursor);
    EXPECT_EQ(in.selection_anchor, c.anchor);
    EXPECT_EQ(flagged, c.flagged);
    // Compares the fake's field directly, so a row whose reads fail can still show that the text
    // stayed.
    EXPECT_EQ(clip.text, c.clip_after);
}

// Row names become test names, so googletest needs them unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, KeyboardEditing, testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// The table runs as Table/KeyboardEditing, which is why a plain TEST can use the same suite name.
// With a null clipboard a cut has to give up before it deletes, or the text would be lost.
TEST(KeyboardEditing, missing_clipboard_makes_shortcuts_do_nothing) {
    TextInput in;
    in.set_text("abc");
    in.cursor = 3;
    in.selection_anchor = 0;
    EXPECT_FALSE(apply_key(in, Key::character("x"), true, nullptr));
    EXPECT_FALSE(apply_key(in, Key::character("v"), true, nullptr));
    EXPECT_EQ(in.text(), "abc");
    EXPECT_EQ(in.selection_anchor, 0u);
}

// Windows reports AltGr as left Control plus right Alt, so counting that pair as Control would
// swallow characters typed with AltGr. Left Alt doesn't cancel the shortcut, and the Super key
// alone doesn't make one.
TEST(ShortcutState, control_makes_shortcuts_unless_altgr_is_held) {
    struct Case {
        std::vector<KeyCode> held;
        bool on;
    };
    const Case cases[] = {
        {{}, false},
        {{KeyCode::ControlLeft}, true},
        {{KeyCode::ControlRight, KeyCode::ShiftLeft}, true},
        {{KeyCode::ControlLeft, KeyCode::AltRight}, false},
        {{KeyCode::ControlLeft, KeyCode::AltLeft}, true},
        {{KeyCode::SuperLeft}, false},
    };
    for (const Case& c : cases) {
        engine::ButtonInput<KeyCode> held;
        for (KeyCode k : c.held) held.press(k);
        EXPECT_EQ(shortcut_state(held), c.on) << c.held.size();
    }
}

}  // namespace
}  // namespace tovik::ui
