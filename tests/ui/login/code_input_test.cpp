// The code boxes on a headless app: keystroke sequences against the six values and the focus,
// the undo history's bounds, the click redirect and the digit display.
#include "ui/login/code_input.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/app/time.hpp"
#include "engine/window/fake/clipboard.hpp"
#include "ui/widgets/text_input_nodes.hpp"

namespace tovik::ui::login {
namespace {

namespace eui = engine::ui;
using engine::Entity;
using engine::Key;
using engine::KeyboardInput;
using engine::KeyCode;
using engine::NamedKey;

// Short text tokens are turned into key events, held modifiers, clipboard contents and clicks, and
// one app update is run for each group of tokens. The six boxes are then read back as a string
// with underscores for empty boxes, together with the index of the focused one. A table of
// sequences uses this for typing, pasting, deleting, undoing and clicking. Separate cases cover
// the undo limit, a rebuilt form, clipboard failure, the digit display and the built structure.
// State lives in the app's world between frames, so the order of frames matters, while modifiers
// and clicks last for one frame.
struct CodeApp {
    engine::App app;
    // Time comes from this clock and not from the system, so results do not depend on how fast the
    // test runs.
    engine::ManualClock clock;
    // Shared with the clipboard resource inside the app, so a test can change its text or make
    // reads fail after the app is set up.
    std::shared_ptr<engine::FakeClipboard> clip = std::make_shared<engine::FakeClipboard>();
    Entity row;
    // Index 0 to 5 is the box's place in the code, across both groups.
    std::vector<Entity> boxes;  // by position

    // The resources go in before build(), which reads the theme to spawn the boxes.
    CodeApp() {
        app.add_plugin(engine::TimePlugin(clock.clocks()));
        app.init_resource<engine::ButtonInput<KeyCode>>();
        app.add_event<KeyboardInput>();
        app.insert_non_send_resource(engine::SystemClipboard{clip});
        app.init_resource<UiTheme>();
        app.insert_resource(CursorBlinkState{});
        // The click redirect's edge to the widgets' focus system is what this app must keep.
        app.add_systems(engine::Update, handle_code_input, handle_input_focus,
                        engine::system(redirect_code_box_click).after(handle_input_focus),
                        engine::system(update_code_digit_display).after(handle_code_input));
        build();
    }
    // Can be called again once the old boxes are despawned: it makes a new row and refills the
    // list, while the app and its resources carry on.
    void build() {
        row = app.world().spawn(eui::Node{});
        engine::CommandQueue queue;
        engine::Commands commands(&app.world(), &queue);
        commands.entity(row).with_children(
            [&](engine::ChildBuilder& b) { spawn_code_boxes(b, *app.world().resource<UiTheme>()); });
        // Spawning through commands is deferred, so the row has no boxes to read until the queue
        // is applied.
        queue.apply(app.world());
        // Null entries make a position that the builder did not produce visible to the test of the
        // builder.
        boxes.assign(6, Entity::null());
        for (Entity e : *app.world().get<engine::Children>(row)) {
            // A box's place comes from its group component, not from its order among the children,
            // so that order can be tested separately.
            const std::size_t p =
                code_box_position(app.world().get<CodeInputFirst>(e), app.world().get<CodeInputSecond>(e));
            boxes[p] = e;
            // Picking needs a laid-out box; the test stands in for the layout.
            eui::ComputedNode c;
            c.size = {kCodeBoxWidth, kCodeBoxHeight};
            c.visible = true;
            app.world().insert(e, c);
        }
    }
    // Moves the focus directly, without a click and so without the redirect. Passing -1 leaves no
    // box focused.
    void focus(int position) {
        const UiTheme theme;
        // Clearing all boxes first keeps at most one focused and resets every border, whatever the
        // previous state was.
        for (Entity e : boxes) {
            app.world().remove<InputFocused>(e);
            app.world().insert(e, eui::BorderColor{theme.border});
        }
        // As a click on the box leaves it.
        if (position >= 0)
            app.world().insert(boxes[static_cast<std::size_t>(position)], InputFocused{},
                               eui::BorderColor{theme.border_focus});
    }
    // Needs six characters, one per box: "12____" puts 1 and 2 in the first two boxes and empties
    // the rest. It writes to the inputs directly, so it adds nothing to the undo history.
    void fill(const std::string& values) {
        for (std::size_t i = 0; i < 6; ++i)
            app.world().get_mut<TextInput>(boxes[i])->set_text(values[i] == '_' ? "" : values.substr(i, 1));
    }
    void hold(KeyCode k, bool down) {
        auto& held = *app.world().resource_mut<engine::ButtonInput<KeyCode>>();
        down ? held.press(k) : held.release(k);
    }
    // The physical key is left unidentified, so the code under test has to work from the logical
    // key.
    void send(Key k) {
        app.world().send_event(
            KeyboardInput{std::move(k), KeyCode::Unidentified, engine::ButtonState::Pressed, false, {}});
    }

    // One frame of tokens: a character ("7", "a"), "bs", "^z", "^+z", "^v", "altgr:<c>",
    // "paste:<text>" (clipboard then Ctrl+V), "click:<position>", "release" (a key-up, skipped).
    void frame(const std::vector<std::string>& tokens) {
        // Modifiers are collected over the whole frame and held during its single update. A
        // shortcut therefore affects the other keys sent with it and normally gets a frame of its
        // own.
        bool ctrl = false, shift = false, altgr = false;
        for (const std::string& t : tokens) {
            if (t == "bs")
                send(Key::of(NamedKey::Backspace));
            else if (t == "space")
                send(Key::of(NamedKey::Space));
            else if (t == "^z" || t == "^v") {
                ctrl = true;
                send(Key::character(t.substr(1)));
            } else if (t == "^+z") {
                // Shift changes the logical character to a capital Z, so the undo shortcut has to
                // accept both cases.
                ctrl = shift = true;
                send(Key::character("Z"));
            } else if (t.rfind("paste:", 0) == 0) {
                ctrl = true;
                // The clipboard is set while tokens are being read, before the update, so with two
                // pastes in one frame both would see the later text.
                clip->text = t.substr(6);
                send(Key::character("v"));
            } else if (t.rfind("altgr:", 0) == 0) {
                ctrl = altgr = true;
                send(Key::character(t.substr(6)));
            } else if (t.rfind("click:", 0) == 0)
                *app.world().get_mut<eui::Interaction>(boxes[std::stoul(t.substr(6))]) = eui::Interaction::Pressed;
            else if (t == "release")
                app.world().send_event(
                    KeyboardInput{Key::character("9"), KeyCode::Digit9, engine::ButtonState::Released, false, {}});
            else
                send(Key::character(t));
        }
        // AltGr arrives as Control + Right Alt.
        hold(KeyCode::ControlLeft, ctrl);
        hold(KeyCode::ShiftLeft, shift);
        hold(KeyCode::AltRight, altgr);
        // One update handles all the events above, so {"1", "2", "3"} tests three keys in one
        // frame, while {"1"}, {"2"}, {"3"} tests three frames.
        app.update();
        // Released again so that the next frame starts without modifiers.
        hold(KeyCode::ControlLeft, false);
        hold(KeyCode::ShiftLeft, false);
        hold(KeyCode::AltRight, false);
        // Resets the click as well; otherwise a box would still count as pressed in the next
        // frame.
        for (Entity e : boxes) app.world().insert(e, eui::Interaction::None);
    }

    // Uses the same notation as fill(), so start and expected values in the table can be compared
    // by eye.
    std::string values() {
        std::string out;
        for (Entity e : boxes) {
            const auto text = app.world().get<TextInput>(e)->text();
            out += text.empty() ? std::string("_") : std::string(text);
        }
        return out;
    }
    int focused() {
        int found = -1;
        for (std::size_t i = 0; i < 6; ++i)
            if (app.world().has<InputFocused>(boxes[i])) {
                // Reports a second focused box as a failure, since returning one index would
                // otherwise hide it.
                EXPECT_EQ(found, -1) << "two boxes focused";
                found = static_cast<int>(i);
            }
        return found;
    }
};

struct Sequence {
    const char* name;
    std::string start_values;  // '_' is an empty box
    int start_focus;           // -1: none
    // The outer list is the frames in order; each inner list holds the tokens of one frame.
    std::vector<std::vector<std::string>> frames;
    std::string values;
    // Expected focus after the last frame, as a box index.
    int focus;
};
void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class CodeBoxSequences : public ::testing::TestWithParam<Sequence> {};

TEST_P(CodeBoxSequences, give_these_values_and_this_focus) {
    const Sequence& s = GetParam();
    CodeApp a;
    a.fill(s.start_values);
    a.focus(s.start_focus);
    // Nothing is checked between frames, so a row states only the final outcome.
    for (const auto& f : s.frames) a.frame(f);
    EXPECT_EQ(a.values(), s.values);
    EXPECT_EQ(a.focused(), s.focus);
    // The border follows the focus.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a.app.world().get<eui::BorderColor>(a.boxes[static_cast<std::size_t>(i)])->color,
                  i == s.focus ? UiTheme{}.border_focus : UiTheme{}.border)
            << "box " << i;
}

// Rows to trace: pasting 12-34 at box 1 drops the dash, fills boxes 1 to 4 and focuses 5, while
// nine digits pasted at box 3 start at box 0 and are cut to six. Backspace from the empty box 3 of
// "123___" moves to 2, empties it, moves to 1 and empties that, leaving "1_____". Undoing after a
// paste without usable characters changes nothing, which shows that such a paste records no entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeBoxSequences,
    ::testing::Values(
        // Typing runs across the two groups without a pause.
        Sequence{"typing_advances_box_by_box", "______", 0, {{"1"}, {"2"}, {"3"}, {"4"}}, "1234__", 4},
        Sequence{"several_keys_in_one_frame", "______", 0, {{"1", "2", "3"}}, "123___", 3},
        Sequence{"letters_become_upper_case", "______", 0, {{"a"}, {"Q"}}, "AQ____", 2},
        Sequence{
            "dash_accent_and_space_change_nothing", "______", 0, {{"-", "\xC3\xA9", "space", "release"}}, "______", 0},
        Sequence{
            "a_seventh_character_replaces_the_last", "______", 0, {{"1", "2", "3", "4", "5", "6"}, {"7"}}, "123457", 5},
        Sequence{"typing_replaces_a_filled_box", "123456", 1, {{"9"}}, "193456", 2},
        Sequence{"paste_12_34_at_the_first_box", "______", 0, {{"paste:12-34"}}, "1234__", 4},
        Sequence{"paste_12_34_at_the_second_box", "______", 1, {{"paste:12-34"}}, "_1234_", 5},
        Sequence{"paste_of_nine_digits_starts_at_the_first_box", "______", 3, {{"paste:123456789"}}, "123456", 5},
        Sequence{"paste_of_six_starts_at_the_first_box", "9_____", 4, {{"paste:ab cd ef"}}, "ABCDEF", 5},
        Sequence{"paste_without_code_characters_does_nothing", "1_____", 1, {{"paste:-- ."}, {"^z"}}, "1_____", 1},
        // Two presses per box: the first empties the focused box, the next moves back.
        Sequence{"backspace_walks_back", "123___", 3, {{"bs"}, {"bs"}, {"bs"}, {"bs"}}, "1_____", 1},
        Sequence{"backspace_on_an_empty_first_box", "______", 0, {{"bs"}, {"bs"}}, "______", 0},
        Sequence{
            "undo_after_paste_restores_values_and_focus", "______", 0, {{"9"}, {"paste:12-34"}, {"^z"}}, "9_____", 1},
        Sequence{"undo_walks_back_through_typing", "______", 0, {{"1"}, {"2"}, {"^z"}, {"^z"}}, "______", 0},
        Sequence{"undo_restores_a_backspace", "12____", 1, {{"bs"}, {"^z"}}, "12____", 1},
        Sequence{"ctrl_shift_z_is_an_undo", "______", 0, {{"5"}, {"^+z"}}, "______", 0},
        Sequence{"undo_with_nothing_recorded", "123___", 2, {{"^z"}}, "123___", 2},
        Sequence{"other_ctrl_keys_are_ignored", "______", 0, {{"^v"}}, "______", 0},
        // With Right Alt held too, Ctrl+Z and Ctrl+V are characters typed through AltGr.
        Sequence{"altgr_types_instead_of_shortcuts", "______", 0, {{"altgr:z"}, {"altgr:v"}, {"altgr:7"}}, "ZV7___", 3},
        // Keys with no box focused are dropped, not replayed when a box is focused later.
        Sequence{"keys_without_focus_are_dropped", "______", -1, {{"1", "2"}, {"click:0"}, {}}, "______", 0},
        Sequence{"a_click_goes_to_the_first_empty_box", "12____", -1, {{"click:4"}}, "12____", 2},
        Sequence{"a_click_moves_an_existing_focus_too", "12____", 0, {{"click:5"}}, "12____", 2},
        Sequence{"a_click_when_all_are_filled_stays", "123456", 0, {{"click:4"}}, "123456", 4},
        Sequence{"click_then_type_in_one_go", "12____", -1, {{"click:5"}, {"3"}}, "123___", 3}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

TEST(CodeBoxes, only_the_newest_100_edits_can_be_undone) {
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    CodeApp a;
    // The last box has no next box to move to, so each key replaces the value in place and counts
    // as one edit.
    a.focus(5);
    // 150 edits of the last box, which keeps the focus; edit i types alphabet[i % 36].
    for (std::size_t i = 0; i < 150; ++i) a.frame({alphabet.substr(i % 36, 1)});
    // Edits count from 0, so the last is 149, and 149 % 36 = 5 gives "5".
    EXPECT_EQ(a.values(), "_____" + alphabet.substr(149 % 36, 1));
    // Each undo goes back one edit: after 99 of them the value is that of edit 149 - 99 = 50, and
    // 50 % 36 = 14 gives "E".
    for (int i = 0; i < 99; ++i) a.frame({"^z"});
    EXPECT_EQ(a.values(), "_____" + alphabet.substr(50 % 36, 1));
    // The 100th undo reaches the value after edit 49; the older ones are gone.
    a.frame({"^z"});
    // The 101st undo finds an empty history and must leave "D", since 49 % 36 = 13. An unlimited
    // history would go on to "C".
    a.frame({"^z"});
    EXPECT_EQ(a.values(), "_____" + alphabet.substr(49 % 36, 1));
}

TEST(CodeBoxes, a_rebuilt_form_starts_with_no_undo) {
    CodeApp a;
    a.focus(0);
    a.frame({"1"});
    a.frame({"2"});
    // The app and its resources survive, and only the boxes are replaced, as when a form is left
    // and opened again.
    for (Entity e : a.boxes) a.app.world().despawn(e);
    a.build();
    a.focus(0);
    // A history kept from the old boxes would bring back "1_____" here, the state before the
    // second key.
    a.frame({"^z"});
    EXPECT_EQ(a.values(), "______");
    EXPECT_EQ(a.focused(), 0);
}

TEST(CodeBoxes, a_failing_clipboard_counts_as_empty) {
    CodeApp a;
    a.focus(2);
    // Set before the frame, so the read made for Ctrl+V fails; values and focus must both stay as
    // they were.
    a.clip->fail_reads = true;
    a.frame({"^v"});
    EXPECT_EQ(a.values(), "______");
    EXPECT_EQ(a.focused(), 2);
}

TEST(CodeBoxes, keep_code_characters_keeps_ascii_digits_and_letters_in_upper_case) {
    // The two bytes of the accented letter are dropped along with the dash and the space, while
    // the Z after them is kept.
    EXPECT_EQ(keep_code_characters("a1-b2 \xC3\xA9Z"), std::optional<std::string>("A1B2Z"));
    // Nothing left to keep gives no value rather than an empty string, so a caller can tell it
    // from a usable paste.
    EXPECT_EQ(keep_code_characters(" - "), std::nullopt);
    EXPECT_EQ(keep_code_characters(""), std::nullopt);
}

TEST(CodeBoxes, the_digit_shows_the_value_and_the_caret_only_the_focused_blink_phase) {
    CodeApp a;
    a.focus(0);
    a.frame({"7"});
    auto digit_and_caret = [&](std::size_t p) {
        std::string digit;
        eui::Visibility caret = eui::Visibility::Inherited;
        // The digit and the caret are separate children of the box, each recognised by its own
        // marker component.
        for (Entity c : *a.app.world().get<engine::Children>(a.boxes[p])) {
            if (a.app.world().has<CodeDigitText>(c))
                digit = a.app.world().get<eui::Text>(c)->paragraph.spans.at(0).text;
            if (a.app.world().has<CodeDigitCursor>(c)) caret = *a.app.world().get<eui::Visibility>(c);
        }
        return std::make_pair(digit, caret);
    };
    // A frame without input gives the display system a full run with the focus already on box 1.
    a.frame({});
    EXPECT_EQ(digit_and_caret(0), std::make_pair(std::string("7"), eui::Visibility::Hidden));
    // Box 1 is empty but focused, and the blink phase is on, so its caret inherits visibility
    // instead of being hidden.
    EXPECT_EQ(digit_and_caret(1), std::make_pair(std::string(""), eui::Visibility::Inherited));
    // Switches the blink phase by hand; focus alone must not keep the caret showing.
    a.app.world().resource_mut<CursorBlinkState>()->visible = false;
    a.frame({});
    EXPECT_EQ(digit_and_caret(1).second, eui::Visibility::Hidden);
}

TEST(CodeBoxes, the_digit_is_a_secret_span_written_only_when_its_value_changes) {
    CodeApp a;
    a.focus(0);
    a.frame({"7", "4"});
    a.frame({});
    for (std::size_t p = 0; p < 6; ++p)
        for (Entity c : *a.app.world().get<engine::Children>(a.boxes[p]))
            if (a.app.world().has<CodeDigitText>(c)) {
                const eui::TextSpan& span = a.app.world().get<eui::Text>(c)->paragraph.spans.at(0);
                // The flag is expected on all six digits, the empty ones included, so a value
                // typed later is already marked.
                EXPECT_TRUE(span.secret) << p;
                EXPECT_EQ(span.text, std::string(p == 0 ? "7" : p == 1 ? "4" : "")) << p;
            }
    // Idle frames, the caret blinking included, leave every text untouched: nothing is laid out again.
    const engine::Tick before = a.app.world().find_storage<eui::Text>()->latest_change();
    a.frame({});
    a.app.world().resource_mut<CursorBlinkState>()->visible = false;
    a.frame({});
    EXPECT_EQ(a.app.world().find_storage<eui::Text>()->latest_change(), before);
    // Typing into box 2 must move the tick, which shows that the comparison above is able to
    // notice a write.
    a.frame({"9"});
    EXPECT_NE(a.app.world().find_storage<eui::Text>()->latest_change(), before);
}

TEST(CodeBoxes, the_builder_makes_six_single_character_special_inputs_in_two_groups) {
    CodeApp a;
    for (std::size_t p = 0; p < 6; ++p) {
        const Entity e = a.boxes[p];
        // An ASSERT, because the checks below read components of this entity.
        ASSERT_NE(e, Entity::null()) << p;
        EXPECT_TRUE(a.app.world().has<UiInput>(e));
        EXPECT_TRUE(a.app.world().has<SpecialInput>(e));
        // One character per box is what makes typing move on to the next box instead of growing
        // the text.
        EXPECT_EQ(a.app.world().get<TextInput>(e)->max_len, 1u);
        EXPECT_EQ(a.app.world().get<eui::Node>(e)->style.width, eui::px(48));
        EXPECT_EQ(a.app.world().get<eui::Node>(e)->style.height, eui::px(56));
    }
    // Spawn order is box order: first group 0, 1, 2, then the second.
    EXPECT_EQ(a.app.world().get<engine::Children>(a.row)->list(), a.boxes);
}

}  // namespace
}  // namespace tovik::ui::login
