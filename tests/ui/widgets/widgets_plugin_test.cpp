/*
 * Runs the widget plug-in in a small app and checks what its systems have written after a frame.
 * WidgetApp holds the app, a hand-driven clock, a fake clipboard and one window; a test spawns
 * widgets in it, changes components or sends key events, calls frame() and reads entities and
 * resources back. The systems run only inside frame(), so a change shows no earlier than the next
 * call. The later tests rely on exact clock steps, because some widgets sleep until a moment at
 * which their display has to change.
 */
#include "ui/widgets/plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/window/fake/clipboard.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/input_display.hpp"
#include "ui/widgets/notifications.hpp"
#include "ui/widgets/password_toggle.hpp"
#include "ui/widgets/text_input_nodes.hpp"

namespace tovik::ui {
namespace {

using namespace std::chrono_literals;
namespace eui = engine::ui;
using engine::Entity;
using engine::Key;
using engine::KeyboardInput;
using engine::KeyCode;

// The widget plug-in on an app without layout or window: tests play the layout (ComputedNode),
// picking (Interaction) and the window layer (keyboard events, pointer position).
struct WidgetApp {
    engine::App app;
    // Time moves only when frame() advances this clock, so the durations in the tests are exact
    // and don't depend on how fast the machine is.
    engine::ManualClock clock;
    // Shared with the SystemClipboard resource, so a test can keep hold of the same fake that the
    // app uses.
    std::shared_ptr<engine::FakeClipboard> clip = std::make_shared<engine::FakeClipboard>();
    Entity window;
    UiTheme theme;

    WidgetApp() {
        app.add_plugin(engine::TimePlugin(clock.clocks()));
        // The held keys and the keyboard event are registered by hand, since no window layer is
        // there to bring them.
        app.init_resource<engine::ButtonInput<KeyCode>>();
        app.add_event<KeyboardInput>();
        app.insert_non_send_resource(engine::SystemClipboard{clip});
        app.init_resource<eui::Images>();
        app.insert_resource(theme);
        app.add_plugin(WidgetsPlugin{});
        engine::Window w;
        w.resolution.width = 800;
        w.resolution.height = 600;
        window = app.world().spawn(std::move(w));
    }
    engine::World& world() { return app.world(); }

    // An input as a screen builds it, laid out 360 px wide centred at x = 200.
    Entity spawn_input(const char* value, TextInputMode mode = TextInputMode::Plain) {
        // The text is set before the component moves into the world, so the first frame already
        // sees the finished input.
        TextInput t;
        t.set_text(value);
        t.placeholder = "Password";
        t.mode = mode;
        // PasswordReveal goes on plain inputs too. The ComputedNode stands in for a layout pass:
        // 360 by 44 centred at (200, 100) puts the top left corner at (200 - 180, 100 - 22) = (20,
        // 78), and the presses in the tests are measured from that left edge.
        Entity e = world().spawn(eui::Node{}, UiInput{}, std::move(t), PasswordReveal{}, eui::Interaction::None,
                                 eui::BorderColor{theme.border},
                                 eui::ComputedNode{{360, 44}, 1.0f, {200, 100}, {20, 78}, {}, true});
        // The children are only queued here and come into being in apply(), which must run before
        // a test looks for a piece. An empty value starts out as the muted placeholder; a Secret
        // input also gets its eye button.
        engine::Commands commands = world_commands();
        commands.entity(e).with_children([&](engine::ChildBuilder& b) {
            spawn_input_internals(b, {theme.font_regular, theme.font_size_md}, theme, value[0] ? value : "Password",
                                  value[0] ? theme.text : theme.text_muted,
                                  mode == TextInputMode::Secret ? 36.0f : 0.0f);
            if (mode == TextInputMode::Secret) spawn_password_eye(b);
        });
        apply();
        return e;
    }
    // Commands built outside a system, applied by apply().
    engine::CommandQueue queue;
    // Takes the addresses of this fixture's world and queue, so the commands must not outlive the
    // fixture.
    engine::Commands world_commands() { return engine::Commands(&world(), &queue); }
    void apply() { queue.apply(world()); }

    void frame(std::chrono::milliseconds dt = 16ms) {
        // The clock moves before the update, so the systems see dt as the time since the last
        // frame. frame(0ms) runs them with no time passing.
        clock.advance(dt);
        app.update();
    }
    void press(Key key) {
        // Only the logical key tells what was pressed, as the physical code is Unidentified. The
        // event waits for the next frame().
        world().send_event(
            KeyboardInput{std::move(key), KeyCode::Unidentified, engine::ButtonState::Pressed, false, {}});
    }
    void set_interaction(Entity e, eui::Interaction i) { *world().get_mut<eui::Interaction>(e) = i; }
    void pointer_at(float x, float y) {
        world().get_mut<engine::Window>(window)->cursor_x = x;
        world().get_mut<engine::Window>(window)->cursor_y = y;
    }
    // A press and release of the left button over the input, as picking reports it.
    void click(Entity e, float x, std::chrono::milliseconds dt = 16ms) {
        pointer_at(x, 100);
        set_interaction(e, eui::Interaction::Pressed);
        // dt passes before the press is seen and the release frame takes 0 ms, so the dt of a
        // second click is exactly the time between the two presses.
        frame(dt);
        set_interaction(e, eui::Interaction::Hovered);
        frame(0ms);
    }

    // Finds a text piece or the caret bar by its marker, exactly two levels down: the input's
    // child with InputInner, then that child's children. It returns an empty Entity when there is
    // no match, and the helpers below use the result unchecked, so they need a marker that
    // spawn_input_internals has placed.
    template <class Marker>
    Entity piece(Entity input) {
        const engine::Children& kids = *world().get<engine::Children>(input);
        for (Entity inner : kids) {
            if (!world().get<InputInner>(inner)) continue;
            for (Entity p : *world().get<engine::Children>(inner))
                if (world().get<Marker>(p)) return p;
        }
        return {};
    }
    // Reads the first span only; a piece without spans counts as empty text.
    template <class Marker>
    std::string text_of(Entity input) {
        const eui::Text* t = world().get<eui::Text>(piece<Marker>(input));
        return t->paragraph.spans.empty() ? "" : t->paragraph.spans[0].text;
    }
    template <class Marker>
    bool displayed(Entity input) {
        return world().get<eui::Node>(piece<Marker>(input))->style.display == eui::Display::Flex;
    }
    // The caret bar is switched through Visibility, the text pieces through their display style,
    // hence a helper for each.
    bool caret_visible(Entity input) {
        return *world().get<eui::Visibility>(piece<InputCursorBar>(input)) == eui::Visibility::Visible;
    }
    const TextInput& box(Entity e) { return *world().get<TextInput>(e); }
};

// A std::string, so that the tests can join several with +.
const std::string dot = kMaskChar;

// Without focus one piece shows the whole text or the placeholder. With focus it gives way to the
// pieces before, inside and after the selection, with the caret bar among them.
TEST(InputDisplay, placeholder_then_value_then_focused_pieces_around_caret_and_selection) {
    WidgetApp a;
    const Entity e = a.spawn_input("");
    a.frame();
    EXPECT_EQ(a.text_of<InputTextDisplay>(e), "Password");
    EXPECT_EQ(a.world().get<eui::Text>(a.piece<InputTextDisplay>(e))->paragraph.spans[0].color, a.theme.text_muted);

    a.world().get_mut<TextInput>(e)->set_text("hello");
    a.frame();
    EXPECT_EQ(a.text_of<InputTextDisplay>(e), "hello");
    EXPECT_EQ(a.world().get<eui::Text>(a.piece<InputTextDisplay>(e))->paragraph.spans[0].color, a.theme.text);

    // Inserting the component gives focus without a press, so the caret stays where the test puts
    // it.
    a.world().insert(e, InputFocused{});
    a.world().get_mut<TextInput>(e)->cursor = 2;
    a.frame();
    EXPECT_FALSE(a.displayed<InputTextDisplay>(e));
    EXPECT_EQ(a.text_of<InputTextBefore>(e), "he");
    EXPECT_FALSE(a.displayed<InputTextSelected>(e));
    EXPECT_TRUE(a.caret_visible(e));
    EXPECT_EQ(a.text_of<InputTextAfter>(e), "llo");

    // Caret 2 and anchor 4 select characters 2 and 3 of "hello", giving "he", "ll" and "o". The
    // caret bar is hidden while something is selected.
    a.world().get_mut<TextInput>(e)->selection_anchor = 4;
    a.frame();
    EXPECT_EQ(a.text_of<InputTextBefore>(e), "he");
    EXPECT_TRUE(a.displayed<InputTextSelected>(e));
    EXPECT_EQ(a.text_of<InputTextSelected>(e), "ll");
    EXPECT_FALSE(a.caret_visible(e));
    EXPECT_EQ(a.text_of<InputTextAfter>(e), "o");
}

TEST(InputDisplay, scroll_from_the_same_frames_typing_is_drawn_in_that_frame) {
    WidgetApp a;
    const Entity e = a.spawn_input("");
    a.world().insert(e, InputFocused{});
    a.frame();
    // One event carries 45 characters, so typing, scrolling and drawing all have to happen in a
    // single frame. The row shows 39 columns, so the caret at 45 needs an offset of 45 - 39 = 6,
    // and the piece before the caret holds just the 39 characters in view.
    a.press(Key::character(std::string(45, 'x')));
    a.frame();
    EXPECT_EQ(a.box(e).cursor, 45u);
    EXPECT_EQ(a.box(e).scroll_offset, 6u);
    EXPECT_EQ(a.text_of<InputTextBefore>(e), std::string(39, 'x'));

    a.press(Key::of(engine::NamedKey::Escape));
    a.frame();
    a.frame();  // the first frame after the focus went resets the offset
    EXPECT_EQ(a.box(e).scroll_offset, 0u);
    EXPECT_TRUE(a.displayed<InputTextDisplay>(e));
}

// The display and the scroll skip frames in which nothing they read changed: each thing they read,
// changed on a settled focused password, still reaches the pieces by the next frame.
TEST(InputDisplay, a_settled_box_follows_each_thing_it_is_drawn_from) {
    // change touches a single thing in a settled box, and expect runs one frame later. A system
    // that skips idle frames but overlooks that thing leaves the old picture and fails the case.
    struct Case {
        const char* name;
        std::function<void(WidgetApp&, Entity)> change;
        std::function<void(WidgetApp&, Entity)> expect;
    };
    const std::string clear = "secret";
    const Case cases[] = {
        {"focus taken away", [](WidgetApp& a, Entity e) { a.world().remove<InputFocused>(e); },
         [&](WidgetApp& a, Entity e) {
             // The reveal is still on, so the unfocused display shows the plain text and not the
             // mask.
             EXPECT_TRUE(a.displayed<InputTextDisplay>(e));
             EXPECT_EQ(a.text_of<InputTextDisplay>(e), clear);
             EXPECT_FALSE(a.displayed<InputTextBefore>(e));
             EXPECT_FALSE(a.caret_visible(e));
         }},
        {"reveal switch removed", [](WidgetApp& a, Entity e) { a.world().remove<PasswordReveal>(e); },
         [&](WidgetApp& a, Entity e) {
             // Without the component the box falls back to the mask, one mark per character.
             std::string masked;
             for (std::size_t i = 0; i < clear.size(); ++i) masked += dot;
             EXPECT_EQ(a.text_of<InputTextBefore>(e), masked);
         }},
        {"caret blinked off through the resource",
         [](WidgetApp& a, Entity) { a.world().resource_mut<CursorBlinkState>()->visible = false; },
         [](WidgetApp& a, Entity e) { EXPECT_FALSE(a.caret_visible(e)); }},
        {"caret blinked off by the timer",
         [](WidgetApp& a, Entity) {
             // With the two settling frames before and the frame after, at most 37 * 16 = 592 ms
             // pass, which is short of a second flip at 1060 ms.
             for (int i = 0; i < 34; ++i) a.frame();  // 544 ms: one flip
         },
         [](WidgetApp& a, Entity e) {
             EXPECT_FALSE(a.world().resource<CursorBlinkState>()->visible);
             EXPECT_FALSE(a.caret_visible(e));
         }},
        {"theme's text colour",
         [](WidgetApp& a, Entity) {
             a.world().resource_mut<UiTheme>()->text = eui::Color{1, 0, 0, 1};
         },
         [](WidgetApp& a, Entity e) {
             // The box has focus, so this piece is hidden at the moment; its colour has to follow
             // the theme all the same.
             EXPECT_EQ(a.world().get<eui::Text>(a.piece<InputTextDisplay>(e))->paragraph.spans[0].color,
                       (eui::Color{1, 0, 0, 1}));
         }},
        {"a piece written by someone else",
         [](WidgetApp& a, Entity e) {
             // The box itself hasn't changed here, so the display must also notice writes to its
             // own output.
             a.world().get_mut<eui::Text>(a.piece<InputTextBefore>(e))->paragraph.spans[0].text = "stale";
         },
         [&](WidgetApp& a, Entity e) { EXPECT_EQ(a.text_of<InputTextBefore>(e), clear); }},
        {"box laid out narrower", [](WidgetApp& a, Entity e) { a.world().get_mut<eui::ComputedNode>(e)->size.x = 60; },
         [&](WidgetApp& a, Entity e) {
             // The exact offset depends on the column width, so the test asks only that the row
             // scrolled and derives the expected text from the offset.
             ASSERT_GT(a.box(e).scroll_offset, 0u);
             EXPECT_EQ(a.text_of<InputTextBefore>(e), clear.substr(a.box(e).scroll_offset));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case keeps one change from leaking into the next.
        WidgetApp a;
        const Entity e = a.spawn_input(clear.c_str(), TextInputMode::Secret);
        a.world().get_mut<PasswordReveal>(e)->value = true;
        a.world().insert(e, InputFocused{});
        a.world().get_mut<TextInput>(e)->cursor = clear.size();
        // Two frames let the box settle, so the change is the only news in the frame that follows.
        // The ASSERTs confirm the starting picture, without which a case could pass for the wrong
        // reason.
        a.frame();
        a.frame();
        ASSERT_EQ(a.text_of<InputTextBefore>(e), clear);
        ASSERT_TRUE(a.caret_visible(e));
        c.change(a, e);
        a.frame();
        c.expect(a, e);
    }
}

TEST(InputFocus, press_focuses_places_the_caret_and_a_quick_second_press_selects_all) {
    WidgetApp a;
    const Entity first = a.spawn_input("hello world");
    const Entity second = a.spawn_input("abc");
    a.frame();
    a.click(first, 60.0f);  // 40 px right of the left edge: column 3
    EXPECT_NE(a.world().get<InputFocused>(first), nullptr);
    EXPECT_EQ(a.box(first).cursor, 3u);
    EXPECT_FALSE(a.box(first).selection_anchor.has_value());
    EXPECT_EQ(a.world().get<eui::BorderColor>(first)->color, a.theme.border_focus);

    // The second press comes 400 ms after the first and counts as a double press: it selects all
    // 11 characters, with the anchor at 0 and the caret at the end.
    a.click(first, 60.0f, 400ms);
    EXPECT_EQ(a.box(first).selection_anchor, 0u);
    EXPECT_EQ(a.box(first).cursor, 11u);

    // A double press uses up its pair, otherwise this press would select everything again.
    a.click(first, 60.0f, 100ms);  // a third press right after a double press is a single press
    EXPECT_FALSE(a.box(first).selection_anchor.has_value());

    // The press before counted as a single one and could have opened a new pair, so the 600 ms
    // alone keep this from being a double press.
    a.click(first, 60.0f, 600ms);  // too slow for a double press
    EXPECT_FALSE(a.box(first).selection_anchor.has_value());

    a.click(second, 60.0f, 100ms);
    EXPECT_EQ(a.world().get<InputFocused>(first), nullptr);
    EXPECT_EQ(a.world().get<eui::BorderColor>(first)->color, a.theme.border);
    EXPECT_NE(a.world().get<InputFocused>(second), nullptr);
    // Just 200 ms after the last press on this input, well within the 400 ms that worked above, so
    // only the press on the other input explains the single press.
    a.click(first, 60.0f, 100ms);  // a press on another input in between broke the pair
    EXPECT_FALSE(a.box(first).selection_anchor.has_value());
}

TEST(InputFocus, press_in_a_scrolled_focused_input_lands_under_the_pointer) {
    WidgetApp a;
    const Entity e = a.spawn_input("");
    a.world().insert(e, InputFocused{});
    a.frame();
    // 60 characters in a row of 39 columns leave an offset of 60 - 39 = 21. The press lands on
    // visible column 3, so the caret must come to 21 + 3 = 24; without the offset it would be 3.
    a.press(Key::character(std::string(60, 'x')));
    a.frame();
    ASSERT_EQ(a.box(e).scroll_offset, 21u);
    a.click(e, 60.0f);
    EXPECT_EQ(a.box(e).cursor, 24u);  // three columns into the visible row
}

TEST(InputFocus, escape_takes_the_focus_and_keeps_text_and_caret) {
    WidgetApp a;
    const Entity e = a.spawn_input("abc");
    a.frame();
    a.press(Key::of(engine::NamedKey::Escape));  // nothing focused: nothing happens
    a.frame();
    // Column 3 is the end of "abc", and the caret must still be there after Escape.
    a.click(e, 60.0f);
    a.press(Key::of(engine::NamedKey::Escape));
    a.frame();
    EXPECT_EQ(a.world().get<InputFocused>(e), nullptr);
    EXPECT_EQ(a.world().get<eui::BorderColor>(e)->color, a.theme.border);
    EXPECT_EQ(a.box(e).cursor, 3u);
    EXPECT_EQ(a.box(e).text(), "abc");
}

TEST(PasswordEye, press_reveals_only_its_own_field_and_swaps_the_icon) {
    WidgetApp a;
    const Entity pw = a.spawn_input("abc", TextInputMode::Secret);
    const Entity confirm = a.spawn_input("xyz", TextInputMode::Secret);
    a.frame();
    EXPECT_EQ(a.text_of<InputTextDisplay>(pw), dot + dot + dot);

    // The eye button is a direct child of the input, not of its InputInner like the text pieces,
    // so piece() can't find it.
    auto eye_of = [&](Entity input) {
        for (Entity c : *a.world().get<engine::Children>(input))
            if (a.world().get<PasswordEyeButton>(c)) return c;
        return Entity{};
    };
    // The icon is the button's first child, so the order in which the button's children are
    // spawned matters here.
    auto icon_of = [&](Entity input) { return (*a.world().get<engine::Children>(eye_of(input)))[0]; };
    // No UiFrameCounters resource is added in this test, and the icons are there after one frame.
    // The next test adds it, and then they wait for a draw.
    const auto& icons = *a.world().resource<PasswordEyeIcons>();
    EXPECT_EQ(a.world().get<eui::UiImage>(icon_of(pw))->image, icons.eye);
    EXPECT_EQ(a.world().get<eui::UiImage>(icon_of(pw))->tint, a.theme.text_muted);
    EXPECT_EQ(*a.world().get<eui::Visibility>(icon_of(pw)), eui::Visibility::Inherited);

    a.set_interaction(eye_of(pw), eui::Interaction::Hovered);
    a.frame();
    EXPECT_EQ(a.world().get<eui::UiImage>(icon_of(pw))->tint, a.theme.text);

    a.set_interaction(eye_of(pw), eui::Interaction::Pressed);
    a.frame();
    a.frame();  // held: toggles once
    EXPECT_TRUE(a.world().get<PasswordReveal>(pw)->value);
    EXPECT_EQ(a.text_of<InputTextDisplay>(pw), "abc");
    EXPECT_EQ(a.world().get<eui::UiImage>(icon_of(pw))->image, icons.eye_off);
    // The second field is still masked, so the toggle must go by the pressed eye's own input.
    EXPECT_EQ(a.text_of<InputTextDisplay>(confirm), dot + dot + dot);

    // The toggle acts on the change to Pressed, so the button has to leave that state for a frame
    // before it can be pressed again.
    a.set_interaction(eye_of(pw), eui::Interaction::Hovered);
    a.frame();
    a.set_interaction(eye_of(pw), eui::Interaction::Pressed);
    a.frame();
    EXPECT_FALSE(a.world().get<PasswordReveal>(pw)->value);
    EXPECT_EQ(a.text_of<InputTextDisplay>(pw), dot + dot + dot);
}

// The draw count moves without a marked write; nothing else does here. The images must still come
// in the frame after the first draw, and only then.
TEST(PasswordEye, the_icons_are_made_in_the_frame_after_the_first_draw_and_not_before) {
    WidgetApp a;
    // With the counter present and at zero, the icons have to wait however many frames go by.
    a.world().init_resource<eui::UiFrameCounters>();
    for (int i = 0; i < 3; ++i) a.frame();
    EXPECT_FALSE(a.world().resource<PasswordEyeIcons>()) << "nothing drawn yet";

    // A system that woke only on change marks would sleep through this increment, so the count
    // itself has to be looked at.
    ++a.world().resource_mut_unmarked<eui::UiFrameCounters>()->draws;  // as the interface counts a draw
    a.frame();
    ASSERT_TRUE(a.world().resource<PasswordEyeIcons>());
    // Kept by value, so that making the images a second time would show up as a different handle.
    const eui::ImageHandle eye = a.world().resource<PasswordEyeIcons>()->eye;
    for (int i = 0; i < 3; ++i) a.frame();
    EXPECT_EQ(a.world().resource<PasswordEyeIcons>()->eye, eye) << "made once";
}

// Every wipe of a secret text span, and whether its buffer was zero right after.
struct SecretWipes {
    // The counters are static because the observer is a static function with no object to keep
    // them in. Tests reset them before use.
    static inline int wipes = 0;
    static inline int left_over = 0;
    static void observe(const char* data, std::size_t size) {
        ++wipes;
        // Stops at the first byte that isn't zero, so left_over counts incomplete wipes and not
        // bytes.
        for (std::size_t i = 0; i < size; ++i)
            if (data[i] != 0) {
                ++left_over;
                break;
            }
    }
};

TEST(PasswordEye, a_revealed_password_is_secret_text_left_alone_while_unchanged_and_wiped_with_its_box) {
    WidgetApp a;
    // At 46 characters this is longer than the 15 or 22 that common std::string implementations
    // keep inline, so the buffer to be wiped is on the heap.
    const std::string password = "a revealed password longer than a short string";
    const Entity pw = a.spawn_input(password.c_str(), TextInputMode::Secret);
    const Entity name = a.spawn_input("player", TextInputMode::Plain);
    a.world().get_mut<PasswordReveal>(pw)->value = true;
    a.frame();
    ASSERT_EQ(a.text_of<InputTextDisplay>(pw), password);
    EXPECT_TRUE(a.world().get<eui::Text>(a.piece<InputTextDisplay>(pw))->paragraph.spans[0].secret);
    EXPECT_FALSE(a.world().get<eui::Text>(a.piece<InputTextDisplay>(name))->paragraph.spans[0].secret);
    // Focused, the pieces around the caret are secret as well.
    a.click(pw, 200);
    // The press was 180 px into the row. That is past the first column and, with at most 39
    // columns in view, short of the 46th character, so the pieces on both sides of the caret have
    // text.
    ASSERT_TRUE(a.displayed<InputTextBefore>(pw));
    EXPECT_TRUE(a.world().get<eui::Text>(a.piece<InputTextBefore>(pw))->paragraph.spans[0].secret);
    EXPECT_TRUE(a.world().get<eui::Text>(a.piece<InputTextAfter>(pw))->paragraph.spans[0].secret);

    // Unchanged boxes leave their texts untouched, so an idle frame lays nothing out again.
    a.frame();
    // This tick covers the Text components of both inputs, so one needless marked write to either
    // would move it. The frame before it lets the effects of the press settle.
    const engine::Tick before = a.world().find_storage<eui::Text>()->latest_change();
    a.frame();
    EXPECT_EQ(a.world().find_storage<eui::Text>()->latest_change(), before);

    // The counters start at zero and the observer is installed for the despawn alone, so wipes
    // from earlier redraws or from the fixture's end aren't counted. Despawning the box has to
    // reach its nested pieces for their text to be wiped.
    SecretWipes::wipes = SecretWipes::left_over = 0;
    eui::set_secret_wipe_observer(&SecretWipes::observe);
    a.world().despawn(pw);
    eui::set_secret_wipe_observer(nullptr);
    EXPECT_GE(SecretWipes::wipes, 3);  // the display, before and after pieces (nothing was selected)
    EXPECT_EQ(SecretWipes::left_over, 0);
}

TEST(Buttons, hover_colours_checkbox_toggle_and_countdown) {
    WidgetApp a;
    const Entity button = a.world().spawn(eui::Node{}, eui::Button{}, PrimaryButton{}, eui::Interaction::None,
                                          eui::BackgroundColor{a.theme.accent});
    const Entity check =
        a.world().spawn(eui::Node{}, eui::Button{}, Checkbox{}, CheckboxState{false}, eui::Interaction::None);
    const Entity square = a.world().spawn(eui::Node{}, CheckboxBox{}, eui::BackgroundColor{kTransparent},
                                          eui::BorderColor{a.theme.border});
    const Entity mark = a.world().spawn(eui::Node{}, CheckboxIcon{}, eui::Text("", 0, 14, kTransparent));
    // The box and its mark hang below the checkbox as child and grandchild, and a press on the
    // checkbox has to colour and fill both.
    a.world().add_child(check, square);
    a.world().add_child(square, mark);
    const Entity countdown =
        a.world().spawn(eui::Node{}, CountdownText{}, CountdownTimer{300.0f}, eui::Text("05:00", 0, 14));
    // Zero-length frames keep the countdown at 300 seconds while the button and the checkbox are
    // tested.
    a.frame(0ms);

    a.set_interaction(button, eui::Interaction::Hovered);
    a.frame(0ms);
    EXPECT_EQ(a.world().get<eui::BackgroundColor>(button)->color, a.theme.accent_hover);
    a.set_interaction(button, eui::Interaction::None);
    a.frame(0ms);
    EXPECT_EQ(a.world().get<eui::BackgroundColor>(button)->color, a.theme.accent);

    a.set_interaction(check, eui::Interaction::Hovered);
    a.frame(0ms);
    // Hovering alone changes nothing; the box toggles when the state becomes Pressed.
    EXPECT_FALSE(a.world().get<CheckboxState>(check)->checked);
    a.set_interaction(check, eui::Interaction::Pressed);
    a.frame(0ms);
    EXPECT_TRUE(a.world().get<CheckboxState>(check)->checked);
    EXPECT_EQ(a.world().get<eui::BackgroundColor>(square)->color, a.theme.accent);
    EXPECT_EQ(a.world().get<eui::Text>(mark)->paragraph.spans[0].text, "x");
    EXPECT_EQ(a.world().get<eui::Text>(mark)->paragraph.spans[0].color, a.theme.text_on_accent);
    // Leaving Pressed for a frame makes the next press a new one, which clears the box again.
    a.set_interaction(check, eui::Interaction::Hovered);
    a.frame(0ms);
    a.set_interaction(check, eui::Interaction::Pressed);
    a.frame(0ms);
    EXPECT_FALSE(a.world().get<CheckboxState>(check)->checked);
    EXPECT_EQ(a.world().get<eui::BackgroundColor>(square)->color, kTransparent);
    EXPECT_EQ(a.world().get<eui::BorderColor>(square)->color, a.theme.border);
    EXPECT_EQ(a.world().get<eui::Text>(mark)->paragraph.spans[0].text, "");

    a.frame(1000ms);
    EXPECT_EQ(a.world().get<eui::Text>(countdown)->paragraph.spans[0].text, "04:59");
    // 300 seconds pass with 299 left, so the time has to stop at zero and not run negative.
    a.frame(300000ms);
    EXPECT_EQ(a.world().get<eui::Text>(countdown)->paragraph.spans[0].text, "00:00");
    // A finished countdown no longer writes its text, so the marker word survives another second.
    a.world().get_mut<eui::Text>(countdown)->paragraph.spans[0].text = "untouched";
    a.frame(1000ms);
    EXPECT_EQ(a.world().get<eui::Text>(countdown)->paragraph.spans[0].text, "untouched");
}

TEST(PointerIcon, text_beam_hand_and_arrow_on_the_one_window) {
    WidgetApp a;
    const Entity input = a.spawn_input("abc");
    const Entity button = a.world().spawn(eui::Node{}, eui::Button{}, eui::Interaction::None);
    const Entity thumb = a.world().spawn(eui::Node{}, eui::Button{}, ScrollbarThumb{}, eui::Interaction::None);
    auto icon = [&] { return a.world().get<engine::CursorIcon>(a.window)->cursor; };
    // The first frame puts the CursorIcon on the window; icon() reads it unchecked and so needs
    // this frame to have run.
    a.frame();
    EXPECT_EQ(icon(), engine::SystemCursor::Default);
    a.set_interaction(input, eui::Interaction::Hovered);
    a.frame();
    EXPECT_EQ(icon(), engine::SystemCursor::Text);
    a.world().insert(input, eui::Button{});  // an input with the button behaviour is still an input
    a.frame();
    EXPECT_EQ(icon(), engine::SystemCursor::Text);
    a.set_interaction(input, eui::Interaction::None);
    a.set_interaction(button, eui::Interaction::Hovered);
    a.frame();
    EXPECT_EQ(icon(), engine::SystemCursor::Pointer);
    a.set_interaction(button, eui::Interaction::None);
    a.set_interaction(thumb, eui::Interaction::Pressed);
    a.frame();
    EXPECT_EQ(icon(), engine::SystemCursor::Pointer);
    // The drag goes on while the pointer has left the thumb.
    a.set_interaction(thumb, eui::Interaction::None);
    // The system sets the flag during the update in each frame from here on, including the
    // two-window part below.
    a.app.add_systems(engine::Update, [](engine::ResMut<AnyScrollbarDragging> d) { d->value = true; });
    a.frame();
    EXPECT_EQ(icon(), engine::SystemCursor::Pointer);

    a.world().spawn(engine::Window{});  // two windows: neither system touches the icon
    // The drag flag is still on and would ask for the hand, so an icon that stays on Text shows
    // that the systems kept away.
    a.world().insert(a.window, engine::CursorIcon{engine::SystemCursor::Text});
    a.frame();
    EXPECT_EQ(icon(), engine::SystemCursor::Text);
}

TEST(Notifications, a_batch_shows_together_each_for_its_time_and_a_new_batch_replaces_it) {
    WidgetApp a;
    // Counts the toasts that exist as entities, not the entries waiting in the queue.
    auto toasts = [&] { return engine::Query<engine::Entity, engine::With<Notification>>(a.world()).count(); };
    a.frame();
    a.world().resource_mut<NotificationQueue>()->push({"Saved", 5.0f, NotificationType::Success});
    a.world().resource_mut<NotificationQueue>()->push({"Server unreachable", 2.0f, NotificationType::Error});
    // One frame turns the whole queue into toasts and empties it.
    a.frame();
    EXPECT_EQ(toasts(), 2u);
    EXPECT_TRUE(a.world().resource<NotificationQueue>()->entries.empty());
    // 2.1 seconds end the 2-second toast, while the 5-second one stays, so the toasts of a batch
    // run on separate timers.
    a.frame(2100ms);
    EXPECT_EQ(toasts(), 1u);
    a.frame(0ms);
    EXPECT_EQ(toasts(), 1u);  // an empty queue leaves the showing toast alone
    // "Saved" still has more than two seconds to go. A count of one with the Info kind shows that
    // it was replaced and that the new toast was not added beside it.
    a.world().resource_mut<NotificationQueue>()->push({"Retrying", 5.0f, NotificationType::Info});
    a.frame();
    EXPECT_EQ(toasts(), 1u);
    for (auto [e, kind] : engine::Query<engine::Entity, const NotificationType>(a.world())) {
        (void)e;
        EXPECT_EQ(kind, NotificationType::Info);
    }
    // 4.9 seconds are short of the 5-second life and the next 0.2 go past it, so the toast has to
    // last its full time and then leave.
    a.frame(4900ms);
    EXPECT_EQ(toasts(), 1u);
    a.frame(200ms);
    EXPECT_EQ(toasts(), 0u);
    // A zero-second toast goes on its first tick.
    a.world().resource_mut<NotificationQueue>()->push({"Blink", 0.0f, NotificationType::Info});
    a.frame();
    a.frame();
    EXPECT_EQ(toasts(), 0u);
}

// The clock-driven widgets sleep between their moments: a value they write on every run (the
// countdown's seconds left, a toast's timer, the blink timer) stays put on the frames between, and
// what they show changes at its moment, not a frame later.
TEST(ClockWidgets, a_countdown_runs_at_each_whole_second_and_a_restart_counts_from_its_own_frame) {
    WidgetApp a;
    const Entity countdown = a.world().spawn(eui::Node{}, CountdownText{}, CountdownTimer{2.5f}, eui::Text("", 0, 14));
    auto remaining = [&] { return a.world().get<CountdownTimer>(countdown)->remaining; };
    auto text = [&] { return a.world().get<eui::Text>(countdown)->paragraph.spans[0].text; };
    // The display rounds up, so 2.5 seconds read "00:03".
    a.frame(0ms);
    EXPECT_EQ(text(), "00:03");
    struct Step {
        int at_ms;
        float remaining;  // as left by the latest run
        const char* text;
    };
    // The system runs when the rounded-up figure changes. From 2.5 seconds that is after 500 ms,
    // with 2.0 left, and then once a second. At 400 ms the stored value is still 2.5, because no
    // run has taken the elapsed time off yet.
    const Step steps[] = {{100, 2.5f, "00:03"},  {400, 2.5f, "00:03"},  {500, 2.0f, "00:02"},  {1400, 2.0f, "00:02"},
                          {1500, 1.0f, "00:01"}, {2400, 1.0f, "00:01"}, {2500, 0.0f, "00:00"}, {3000, 0.0f, "00:00"}};
    int t = 0;
    for (const Step& s : steps) {
        // t carries over from step to step, so at_ms counts from the start of the countdown.
        for (; t < s.at_ms; t += 100) a.frame(100ms);
        EXPECT_EQ(remaining(), s.remaining) << s.at_ms;
        EXPECT_EQ(text(), s.text) << s.at_ms;
    }

    // Started again while the system sleeps: the time it slept before the restart is not the new
    // countdown's, which drops its first second one second after its own first frame.
    *a.world().get_mut<CountdownTimer>(countdown) = CountdownTimer{1.0f};
    a.frame(0ms);
    // Passes 300 ms while the system sleeps, time that belongs to the countdown about to be
    // replaced.
    a.frame(300ms);
    *a.world().get_mut<CountdownTimer>(countdown) = CountdownTimer{10.0f};
    // The restarted timer is charged these 100 ms and not the 300 before them, which leaves 9.9
    // seconds, shown as "00:10".
    a.frame(100ms);
    EXPECT_EQ(text(), "00:10");
    // 900 ms after the restart 9.1 seconds are left, still "00:10". If the 300 ms slept earlier
    // had been charged too, 8.8 would be left and the text would read "00:09".
    for (int i = 0; i < 8; ++i) a.frame(100ms);
    EXPECT_EQ(text(), "00:10");
    // Completes 1000 ms since the restart: 9.0 seconds are left and the figure drops.
    a.frame(100ms);
    EXPECT_EQ(text(), "00:09");
}

TEST(ClockWidgets, a_toast_after_a_long_quiet_spell_stays_its_full_time_and_goes_at_its_moment) {
    WidgetApp a;
    auto toasts = [&] { return engine::Query<engine::Entity, engine::With<Notification>>(a.world()).count(); };
    // Takes the first timer found, which is enough with one toast showing, and zero if there is
    // none.
    auto elapsed = [&] {
        for (const NotificationTimer& t : engine::Query<const NotificationTimer>(a.world())) return t.timer.elapsed();
        return engine::Timer::Duration::zero();
    };
    a.frame();
    // Ten seconds with no toast. Charged to the 1-second toast pushed next, they would end it at
    // once.
    a.frame(10000ms);
    a.world().resource_mut<NotificationQueue>()->push({"Saved", 1.0f, NotificationType::Success});
    a.frame(0ms);
    EXPECT_EQ(toasts(), 1u);
    for (int i = 0; i < 9; ++i) a.frame(100ms);
    EXPECT_EQ(toasts(), 1u);
    // The toast has been up for 900 ms, yet its stored time is under 500 ms, so the timer catches
    // up when the system wakes and not frame by frame.
    EXPECT_LT(elapsed(), 500ms);  // not ticked on the frames between
    a.frame(100ms);
    EXPECT_EQ(toasts(), 0u);
}

TEST(ClockWidgets, the_caret_flips_at_its_moment_and_a_reset_after_a_quiet_spell_keeps_it_on_a_full_period) {
    WidgetApp a;
    const Entity input = a.spawn_input("abc");
    a.world().insert(input, InputFocused{});
    auto blink = [&] { return a.world().resource<CursorBlinkState>(); };
    a.frame(0ms);
    // Remembered to show that the stored time stands still over the next 500 ms, which are short
    // of the 530 ms period.
    const auto first = blink()->timer.elapsed();
    for (int i = 0; i < 5; ++i) a.frame(100ms);
    EXPECT_TRUE(blink()->visible);
    EXPECT_EQ(blink()->timer.elapsed(), first);  // asleep until the flip
    a.frame(100ms);
    EXPECT_FALSE(blink()->visible);  // 0.53 s: flipped in the first frame past it

    a.frame(400ms);  // 0.47 s into the next period, the blink asleep since the flip
    // A key resets the blink; here ahead of the frame, as when the reset runs before the blink in
    // the frame that has the key.
    {
        // The block ends the mutable access to the resource before the next frame runs.
        auto state = a.world().resource_mut<CursorBlinkState>();
        state->timer.reset();
        state->visible = true;
    }
    // Without the reset the next flip would fall due 1060 ms from the start, in the first of these
    // frames, which ends at 1100 ms. Counted from the reset, 500 ms stay within the period and the
    // caret must remain on.
    for (int i = 0; i < 5; ++i) {
        a.frame(100ms);
        EXPECT_TRUE(blink()->visible) << i;
    }
    // 600 and 700 ms after the reset: past the flip at 530 ms and well before the next one at 1060
    // ms.
    a.frame(100ms);
    a.frame(100ms);
    EXPECT_FALSE(blink()->visible);
}

}  // namespace
}  // namespace tovik::ui
