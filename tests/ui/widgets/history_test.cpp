/*
 * Checks how edits to a text box are grouped into undo steps and what undo() brings back. Keys go
 * through apply_key() and changes through track_change(), with the time given by the test, so no
 * clock is involved. A snapshot holds the text and caret from before a step; undo() takes the
 * newest and returns false when none is left.
 */
#include "ui/widgets/history.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/window/fake/clipboard.hpp"
#include "ui/widgets/text_input.hpp"

namespace tovik::ui {
namespace {

using engine::Key;
using engine::NamedKey;

// A box with its history, edited through the keyboard rules and recorded at chosen times.
struct Field {
    // Must be declared before history, whose initialiser reads it; members are initialised in
    // declaration order.
    TextInput input;
    InputHistory history = make_input_history(input);

    // Only keys that apply_key() reports as a change reach the history, as a caret move does.
    void key(const Key& k, double now, bool ctrl = false, engine::Clipboard* clip = nullptr) {
        if (apply_key(input, k, ctrl, clip)) track_change(history, input, now);
    }
    void type(const char* text, double now) { key(Key::character(text), now); }
    // Imitates a screen replacing the text, without the keyboard rules.
    void set(std::string_view value, double now) {
        input.set_text(value);
        input.cursor = 0;
        track_change(history, input, now);
    }
    std::string value() const { return std::string(input.text()); }
};

TEST(InputUndo, typing_run_with_short_gaps_is_one_step) {
    Field f;
    // The gaps are 0.9 s each but the run lasts 1.8 s, so the limit applies between neighbouring
    // changes and not to the whole run.
    f.type("a", 1.0);
    f.type("b", 1.9);
    f.type("c", 2.8);
    ASSERT_TRUE(undo(f.history, f.input));
    EXPECT_EQ(f.value(), "");
    EXPECT_FALSE(undo(f.history, f.input));
}

TEST(InputUndo, pause_longer_than_a_second_starts_a_new_step) {
    Field f;
    f.type("a", 1.0);
    f.type("b", 1.5);
    f.type("c", 3.0);
    undo(f.history, f.input);
    EXPECT_EQ(f.value(), "ab");
    undo(f.history, f.input);
    EXPECT_EQ(f.value(), "");
}

TEST(InputUndo, deletion_is_its_own_step_and_restores_the_caret_before_it) {
    Field f;
    f.type("a", 1.0);
    f.type("b", 1.1);
    f.type("c", 1.2);
    f.key(Key::of(NamedKey::ArrowLeft), 1.3);  // caret only: nothing pushed, caret remembered
    EXPECT_EQ(f.history.snapshots.size(), 1u);
    f.key(Key::of(NamedKey::Backspace), 1.4);
    EXPECT_EQ(f.value(), "ac");
    ASSERT_TRUE(undo(f.history, f.input));
    EXPECT_EQ(f.value(), "abc");
    // The caret stood at 3 after typing and at 2 after the arrow key. Getting 2 back shows that
    // the caret move was remembered although it pushed no snapshot.
    EXPECT_EQ(f.input.cursor, 2u);
    EXPECT_FALSE(f.input.selection_anchor.has_value());
}

TEST(InputUndo, paste_of_several_characters_is_one_step_and_a_single_one_joins_the_run) {
    engine::FakeClipboard clip;
    Field f;
    f.type("a", 1.0);
    clip.text = "xyz";
    f.key(Key::character("v"), 1.2, true, &clip);
    EXPECT_EQ(f.value(), "axyz");
    f.type("q", 1.3);  // the paste closed the run: a new step begins
    clip.text = "!";
    f.key(Key::character("v"), 1.4, true, &clip);  // one character within a second: same run
    EXPECT_EQ(f.value(), "axyzq!");
    undo(f.history, f.input);
    EXPECT_EQ(f.value(), "axyz");
    undo(f.history, f.input);
    EXPECT_EQ(f.value(), "a");
}

TEST(InputUndo, after_undo_the_next_character_starts_a_new_step) {
    Field f;
    f.type("a", 1.0);
    f.set("", 1.1);  // a screen empties the field
    undo(f.history, f.input);
    EXPECT_EQ(f.value(), "a");
    track_change(f.history, f.input, 1.2);  // the undo itself is seen as a change: nothing recorded
    EXPECT_EQ(f.history.snapshots.size(), 1u);
    // Only 0.2 s after the last change, yet a new step: an undo ends the typing run.
    f.type("b", 1.3);
    EXPECT_EQ(f.history.snapshots.size(), 2u);
    undo(f.history, f.input);
    EXPECT_EQ(f.value(), "a");
}

TEST(InputUndo, restored_caret_is_cut_to_the_restored_text) {
    TextInput in;
    InputHistory h = make_input_history(in);
    // A caret of 9 does not fit two characters, so undo() must cut it, and the remembered caret
    // with it.
    h.snapshots.push_back({base::SecretString("ab"), 9});
    ASSERT_TRUE(undo(h, in));
    EXPECT_EQ(in.cursor, 2u);
    EXPECT_EQ(h.last_cursor, 2u);
}

TEST(InputUndo, the_hundred_and_first_change_drops_the_oldest_snapshot) {
    Field f;
    // Each change adds two characters and comes ten seconds after the last, so none joins another.
    // The 101 snapshots would hold 0, 2, ... 200 characters; dropping the empty one leaves "xx" as
    // the oldest.
    for (int i = 1; i <= 101; ++i) f.set(std::string(static_cast<std::size_t>(i) * 2, 'x'), i * 10.0);
    EXPECT_EQ(f.history.snapshots.size(), 100u);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(undo(f.history, f.input));
    EXPECT_EQ(f.value(), "xx");  // the value after the first change, not the empty one before it
    EXPECT_FALSE(undo(f.history, f.input));
}

}  // namespace
}  // namespace tovik::ui
