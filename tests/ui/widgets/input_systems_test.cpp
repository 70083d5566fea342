/*
 * Drives the text box systems in a real app with synthetic key events, a hand-moved clock and a
 * fake clipboard. A test spawns boxes, queues keys or holds modifiers, then calls frame(), which
 * lets the systems edit, undo, record and blink in one update. Key events and held keys are
 * separate inputs: the first carry what is typed, the second tell the systems which modifiers are
 * down. History, caret and focus live as components on each box, whereas the blink state is one
 * resource for the app.
 */
#include "ui/widgets/input_systems.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/app/app.hpp"
#include "engine/window/fake/clipboard.hpp"

namespace tovik::ui {
namespace {

using namespace std::chrono_literals;
using engine::ButtonState;
using engine::Key;
using engine::KeyboardInput;
using engine::KeyCode;
using engine::NamedKey;

// The box systems on an app driven by synthetic keyboard events and a manual clock.
struct InputApp {
    engine::App app;
    // Moves only through frame(), which makes undo gaps and blink periods exact.
    engine::ManualClock clock;
    std::shared_ptr<engine::FakeClipboard> clip = std::make_shared<engine::FakeClipboard>();

    InputApp() {
        app.add_plugin(engine::TimePlugin(clock.clocks()));
        app.init_resource<engine::ButtonInput<KeyCode>>();
        app.add_event<KeyboardInput>();
        app.insert_non_send_resource(engine::SystemClipboard{clip});
        app.insert_resource(CursorBlinkState{});
        // Recording runs after the three systems that can alter a box, so it sees the finished
        // state of the frame. Undo waits for the histories to be attached, since it needs one to
        // work on.
        app.add_systems(engine::Update, handle_keyboard_input, attach_input_history,
                        engine::system(handle_input_undo).after(attach_input_history),
                        engine::system(apply_cursor_at_end),
                        engine::system(track_input_history)
                            .after(handle_input_undo)
                            .after(handle_keyboard_input)
                            .after(apply_cursor_at_end),
                        update_cursor_blink, reset_cursor_blink_on_input);
    }

    // Focus is just a component here, so several boxes can be focused at once; the tests use that
    // to show which other conditions keep keys out of a box.
    engine::Entity spawn_box(TextInput input, bool focused = true) {
        engine::World& w = app.world();
        engine::Entity e = w.spawn(std::move(input), UiInput{});
        if (focused) w.insert(e, InputFocused{});
        return e;
    }
    // Changes only the held state and sends no key event. The key stays down over later frames
    // until release() is called.
    void hold(KeyCode k) { app.world().resource_mut<engine::ButtonInput<KeyCode>>()->press(k); }
    void release(KeyCode k) { app.world().resource_mut<engine::ButtonInput<KeyCode>>()->release(k); }
    // Sends the logical key with an unidentified physical code, so the systems must act on the
    // character or named key. The event waits for the next frame(), and several can be queued for
    // it.
    void press(Key key, bool repeat = false) {
        app.world().send_event(KeyboardInput{std::move(key), KeyCode::Unidentified, ButtonState::Pressed, repeat, {}});
    }
    void type(const char* text) { press(Key::character(text)); }
    // The clock moves before the update, so the systems see dt as the length of this very frame.
    void frame(std::chrono::milliseconds dt = 0ms) {
        clock.advance(dt);
        app.update();
    }
    const TextInput& box(engine::Entity e) { return *app.world().get<TextInput>(e); }
    std::string value(engine::Entity e) { return std::string(box(e).text()); }
};

TextInput plain(const char* value = "") {
    TextInput t;
    t.set_text(value);
    // size() counts bytes while the caret counts characters; the two agree for the ASCII texts
    // used here.
    t.cursor = t.text().size();
    return t;
}

TEST(KeyboardInputSystem, edits_only_the_focused_ordinary_box) {
    InputApp a;
    const engine::Entity focused = a.spawn_box(plain());
    const engine::Entity unfocused = a.spawn_box(plain(), false);
    const engine::Entity special = a.spawn_box(plain());
    // This box is focused as well, so it is SpecialInput alone that keeps the typing out.
    a.app.world().insert(special, SpecialInput{});
    a.type("h");
    a.type("i");
    a.frame();
    EXPECT_EQ(a.value(focused), "hi");
    EXPECT_EQ(a.value(unfocused), "");
    EXPECT_EQ(a.value(special), "");
}

TEST(KeyboardInputSystem, releases_are_skipped_and_repeats_are_applied_one_by_one) {
    InputApp a;
    const engine::Entity e = a.spawn_box(plain());
    a.type("x");
    a.press(Key::character("x"), true);
    a.press(Key::character("x"), true);
    a.app.world().send_event(KeyboardInput{Key::character("y"), KeyCode::KeyY, ButtonState::Released, false, {}});
    a.frame();
    EXPECT_EQ(a.value(e), "xxx");
}

TEST(KeyboardInputSystem, altgr_with_control_types_instead_of_copying) {
    InputApp a;
    const engine::Entity e = a.spawn_box(plain("ab"));
    a.clip->text = "old";
    // Some keyboard layouts report AltGr as Control plus right Alt, so this pair must type the
    // character instead of running a shortcut.
    a.hold(KeyCode::ControlLeft);
    a.hold(KeyCode::AltRight);
    a.type("c");
    a.frame();
    EXPECT_EQ(a.value(e), "abc");
    EXPECT_EQ(a.clip->text, "old");

    a.release(KeyCode::AltRight);
    // Control is still down, so these two keys now select everything and copy it.
    a.type("a");
    a.type("c");
    a.frame();
    EXPECT_EQ(a.clip->text, "abc");
}

// Which keys mark the box changed decides what the sign-in flow copies; a copy must not count.
TEST(KeyboardInputSystem, copy_and_ignored_keys_leave_the_box_unmarked) {
    InputApp a;
    const engine::Entity e = a.spawn_box(plain("abc"));
    int changes = 0;
    // Counts in PostUpdate, after the box systems have run, so a change is seen in the frame that
    // made it.
    a.app.add_systems(engine::PostUpdate, [&changes](engine::Query<const TextInput, engine::Changed<TextInput>> q) {
        changes += static_cast<int>(q.count());
    });
    a.frame();  // the box is new in this frame
    // A newly spawned box counts as changed, so the counter starts afresh after that frame.
    changes = 0;
    a.hold(KeyCode::ControlLeft);
    a.type("a");
    a.frame();
    // Selecting all moves caret and anchor, which is a real change to the box; the copy, Control
    // with Backspace and Tab that follow must not add to it.
    EXPECT_EQ(changes, 1);
    a.type("c");
    a.press(Key::of(NamedKey::Backspace));
    a.frame();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(a.clip->text, "abc");
    a.release(KeyCode::ControlLeft);
    a.press(Key::of(NamedKey::Tab));
    a.frame();
    EXPECT_EQ(changes, 1);
    (void)e;
}

TEST(UndoSystem, ctrl_z_undoes_a_typing_run_and_ctrl_shift_z_does_the_same) {
    InputApp a;
    const engine::Entity e = a.spawn_box(plain());
    // Lets the history attach while the box is still empty, so that undo can lead back to the
    // empty text.
    a.frame();
    for (const char* c : {"a", "b"}) {
        a.type(c);
        a.frame(400ms);
    }
    a.type("c");
    // The letters land at 400, 800 and 2300 ms. The gap of 1500 ms puts "c" in a step of its own,
    // so the first undo leaves "ab" and the second leaves nothing.
    a.frame(1500ms);
    EXPECT_EQ(a.value(e), "abc");
    a.hold(KeyCode::ControlLeft);
    a.hold(KeyCode::ShiftLeft);
    a.type("Z");
    a.frame(100ms);
    EXPECT_EQ(a.value(e), "ab");
    // Shift is still held, but the key now arrives in lower case; both forms must undo.
    a.type("z");
    a.frame(100ms);
    EXPECT_EQ(a.value(e), "");
}

TEST(UndoSystem, undo_needs_control_without_altgr_and_leaves_unfocused_boxes_alone) {
    InputApp a;
    const engine::Entity e = a.spawn_box(plain());
    const engine::Entity other = a.spawn_box(plain(), false);
    a.frame();
    a.type("q");
    a.frame(10ms);
    // Gives the unfocused box a change that a misdirected undo could take back.
    a.app.world().get_mut<TextInput>(other)->set_text("typed by a screen");
    a.frame(10ms);
    a.type("z");  // without Control: typed
    a.frame(10ms);
    EXPECT_EQ(a.value(e), "qz");
    a.hold(KeyCode::ControlRight);
    a.hold(KeyCode::AltRight);
    a.type("z");  // AltGr: typed again
    a.frame(10ms);
    EXPECT_EQ(a.value(e), "qzz");
    a.release(KeyCode::AltRight);
    a.type("z");
    a.frame(10ms);
    // All three letters came 10 or 20 ms apart and form one run, so a single undo empties the box.
    EXPECT_EQ(a.value(e), "");
    EXPECT_EQ(a.value(other), "typed by a screen");
}

TEST(UndoSystem, special_boxes_get_no_history) {
    InputApp a;
    const engine::Entity e = a.spawn_box(plain());
    a.app.world().insert(e, SpecialInput{});
    a.frame();
    EXPECT_EQ(a.app.world().get<InputHistory>(e), nullptr);
}

TEST(CaretRequest, applies_position_or_select_all_and_is_removed) {
    struct Case {
        const char* value;
        CursorAtEnd request;
        std::size_t cursor;
        std::optional<std::size_t> anchor;
    };
    // A position past the end is cut to the length, so 99 becomes 5. Select-all ignores the
    // position and puts the anchor at 0 and the caret at the end.
    const Case cases[] = {
        {"hello", {2, false}, 2, std::nullopt},
        {"hello", {99, false}, 5, std::nullopt},
        {"hello", {1, true}, 5, 0},
        {"", {0, true}, 0, std::nullopt},  // a double press on an empty box selects nothing
    };
    for (const Case& c : cases) {
        InputApp a;
        TextInput t = plain(c.value);
        // A leftover anchor, to show that a plain position request also clears the old selection.
        t.selection_anchor = 1;
        const engine::Entity e = a.spawn_box(std::move(t));
        a.app.world().insert(e, c.request);
        a.frame();
        EXPECT_EQ(a.box(e).cursor, c.cursor) << c.value;
        EXPECT_EQ(a.box(e).selection_anchor, c.anchor) << c.value;
        EXPECT_EQ(a.app.world().get<CursorAtEnd>(e), nullptr);
    }
}

TEST(CaretBlink, toggles_every_period_and_stays_on_while_keys_follow_quickly) {
    InputApp a;
    const engine::Entity e = a.spawn_box(plain());
    auto visible = [&] { return a.app.world().resource<CursorBlinkState>()->visible; };
    a.frame();
    EXPECT_TRUE(visible());
    EXPECT_EQ(a.app.world().resource<CursorBlinkState>()->timer.elapsed(), std::chrono::nanoseconds::zero());
    // Six frames of 400 ms add up to 2400 ms, far beyond one blink period. The caret stays on only
    // because each key restarts the timer.
    for (int i = 0; i < 6; ++i) {
        a.type("k");
        a.frame(400ms);
        EXPECT_TRUE(visible()) << i;
    }
    // The last key restarted the timer, so exactly one period of 530 ms turns the caret off.
    a.frame(530ms);
    EXPECT_FALSE(visible());
    a.frame(530ms);
    EXPECT_TRUE(visible());
    a.frame(2000ms);  // several periods in one long frame flip once
    EXPECT_FALSE(visible());

    a.app.world().remove<InputFocused>(e);
    a.type("k");  // no focused box: the blink runs on
    a.frame(530ms);
    EXPECT_TRUE(visible());
}

}  // namespace
}  // namespace tovik::ui
