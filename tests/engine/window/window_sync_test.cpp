/*
 * Runs the window layer on SDL's offscreen driver and checks it in both directions: changes to the
 * Window component must reach SDL, and SDL events must come back as component fields, input tables
 * and engine events. The Headless fixture owns the App and its WindowLoop; a test changes the
 * component or pushes made-up events into SDL's queue, calls frame(), and then reads the result.
 * The push helpers take the window id from the native window, so a frame has to run before they
 * are used. Reading a frame back, writing it as PNG and building icons are checked at the end.
 */
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/window/clipboard.hpp"
#include "engine/window/native.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"

namespace {

using namespace engine;
using namespace std::chrono_literals;

// Size is left unset on purpose of the checks below: the tests that expect 1280 by 720 read the
// component's default resolution.
Window launcher_like_window() {
    Window w;
    w.title = "Example Window";
    w.resizable = false;
    w.decorations = false;
    return w;
}

// An App with the window layer on SDL's offscreen driver, driven frame by frame.
struct Headless {
    // close_when_requested is a parameter because one test needs a close request to arrive only as
    // an event. The other settings are the same for every test that uses the fixture.
    explicit Headless(Window window = launcher_like_window(), bool close_when_requested = true) {
        WindowPlugin plugin(std::move(window));
        plugin.video_driver = "offscreen";
        // last_frame() is read by the pixel test, which needs the finished frame to be kept.
        plugin.keep_last_frame = true;
        plugin.close_when_requested = close_when_requested;
        app.add_plugins(default_window_plugins().set(std::move(plugin)));
        // The loop is built on the app, so the plugins have to be added before this line.
        loop.emplace(app);
    }
    // The loop has to go while the app it was built on still exists. Reverse member order would
    // give the same result, and the reset keeps that true if the members are ever reordered.
    ~Headless() { loop.reset(); }

    // Falls back to the null entity when the query yields no single primary window, as after a
    // close. Tests that need the entity later must store it before the window goes.
    Entity primary() {
        auto e = Query<Entity, With<PrimaryWindow>>(app.world()).single();
        return e ? *e : Entity::null();
    }
    // Dereferences without a check, so it may be called only while the primary window is alive.
    // The component is looked up anew on each call, which is why tests call it again after a
    // frame.
    Window& window() { return *app.world().get_mut<Window>(primary()); }
    // Gives nullptr when the layer holds no native window for the primary entity.
    SDL_Window* sdl() {
        const NativeWindow* n = app.world().resource<NativeWindows>()->get(primary());
        return n ? n->sdl() : nullptr;
    }
    // The meaning of data1 and data2 depends on the event: for SDL_WINDOWEVENT_MOVED they are x
    // and y, and for focus or close they stay 0. SDL copies the event into its queue, so a local
    // is enough.
    void push_window_event(Uint8 event, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdl());
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        SDL_PushEvent(&e);
    }
    // Only the symbol and the scancode are filled in. The modifier bits stay 0 even after a Ctrl
    // or Shift press, so a held modifier is known only from its own key event.
    void push_key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(sdl());
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        SDL_PushEvent(&e);
    }
    // SDL's text buffer has 32 bytes, terminator included, so the UTF-8 text must be at most 31
    // bytes long.
    void push_text(const char* typed) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(sdl());
        std::strcpy(e.text.text, typed);
        SDL_PushEvent(&e);
    }
    void push_button(Uint32 type, Uint8 button) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(sdl());
        e.button.button = button;
        // The state is derived from the type so that the two cannot disagree.
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    // Reads with a new cursor on each call, so the result is what the event store holds at that
    // moment, including events sent before the call. Nothing is remembered between calls, and a
    // second call can return the same events again.
    template <class T>
    std::vector<T> events() {
        std::vector<T> out;
        auto* ev = app.world().resource<Events<T>>();
        EventCursor cursor;
        EventReader<T> reader(ev, &cursor);
        for (const T& e : reader.read()) out.push_back(e);
        return out;
    }

    App app;
    // Optional because the app must first be given its plugins in the constructor body. Declared
    // after app, so it is also destroyed before it.
    std::optional<WindowLoop> loop;
};

TEST(WindowSync, the_window_opens_as_its_component_says) {
    Headless h;
    ASSERT_TRUE(h.loop->frame());
    SDL_Window* s = h.sdl();
    ASSERT_NE(s, nullptr);
    int w = 0, hh = 0;
    SDL_GetWindowSize(s, &w, &hh);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(hh, 720);
    EXPECT_STREQ(SDL_GetWindowTitle(s), "Example Window");
    Uint32 flags = SDL_GetWindowFlags(s);
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(SDL_IsTextInputActive()) << "text input stays off until a field asks for it";
    ASSERT_NE(h.app.world().resource<Renderer>(), nullptr);
    EXPECT_TRUE(h.app.world().resource<Renderer>()->is_software());
    // What the renderer runs on, for systems that may not touch the renderer itself.
    ASSERT_NE(h.app.world().resource<RendererInfo>(), nullptr);
    // The adapter is the empty string here because the software renderer runs on no graphics
    // adapter.
    EXPECT_EQ(*h.app.world().resource<RendererInfo>(), (RendererInfo{"software", ""}));
}

TEST(WindowSync, a_window_started_hidden_stays_hidden_until_shown) {
    Window start = launcher_like_window();
    start.visible = false;
    start.focused = false;
    Headless h(start);
    // Several frames, so that a window shown late, for example after the first drawing, would be
    // caught too.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.loop->frame());
    EXPECT_TRUE(SDL_GetWindowFlags(h.sdl()) & SDL_WINDOW_HIDDEN);
    EXPECT_FALSE(h.window().visible);
    h.window().visible = true;
    // Two frames: the change is applied, and what SDL reports about it gets a further frame to
    // come back. The component must still say visible after that.
    ASSERT_TRUE(h.loop->frame());
    ASSERT_TRUE(h.loop->frame());
    EXPECT_TRUE(SDL_GetWindowFlags(h.sdl()) & SDL_WINDOW_SHOWN);
    EXPECT_TRUE(h.window().visible);
}

TEST(WindowSync, component_changes_reach_sdl_and_sdl_events_come_back) {
    Headless h;
    ASSERT_TRUE(h.loop->frame());
    // All fields are changed before a single frame, so one pass of the layer has to carry over
    // every one of them.
    Window& w = h.window();
    w.title = "Renamed";
    w.visible = false;
    w.resolution.width = 800;
    w.resolution.height = 600;
    w.ime_enabled = true;
    w.minimize_request = MinimizeRequest::Minimize;
    ASSERT_TRUE(h.loop->frame());
    SDL_Window* s = h.sdl();
    EXPECT_STREQ(SDL_GetWindowTitle(s), "Renamed");
    EXPECT_TRUE(SDL_GetWindowFlags(s) & SDL_WINDOW_HIDDEN);
    int width = 0, height = 0;
    SDL_GetWindowSize(s, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_EQ(h.window().minimize_request, MinimizeRequest::None) << "a request is consumed once applied";

    // These events are made up: SDL's own window is neither moved nor shown by them. What is
    // checked from here on is therefore the component and the event stream, not the SDL window.
    h.push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    h.push_window_event(SDL_WINDOWEVENT_MOVED, 40, 50);
    h.push_window_event(SDL_WINDOWEVENT_SHOWN);
    ASSERT_TRUE(h.loop->frame());
    EXPECT_FALSE(h.window().focused);
    EXPECT_TRUE(h.window().visible);
    // The position becomes an explicit one, taken from data1 and data2 of the moved event.
    EXPECT_EQ(h.window().position, WindowPosition::at(40, 50));
    auto focus = h.events<WindowFocused>();
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_FALSE(focus[0].focused);

    h.window().ime_enabled = false;
    ASSERT_TRUE(h.loop->frame());
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST(WindowSync, a_close_request_closes_the_window_and_the_app_exits) {
    // The window's close button, and a quit from the system (a signal, the session ending).
    for (Uint32 request : {Uint32(SDL_WINDOWEVENT), Uint32(SDL_QUIT)}) {
        // A new app for each kind of request, because the first request ends its loop for good.
        Headless h;
        ASSERT_TRUE(h.loop->frame());
        // Stored now, since primary() can no longer find the entity once the window is closed.
        Entity e = h.primary();
        if (request == SDL_WINDOWEVENT) {
            h.push_window_event(SDL_WINDOWEVENT_CLOSE);
        } else {
            // A quit event names no window, yet it must close the primary window and end the app
            // with success just as the close button does.
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        EXPECT_FALSE(h.loop->frame()) << "the loop ends in the frame of the close";
        ASSERT_TRUE(h.app.exit_requested().has_value());
        EXPECT_TRUE(h.app.exit_requested()->is_success());
        EXPECT_FALSE(h.app.world().is_alive(e));
        EXPECT_EQ(h.app.world().resource<NativeWindows>()->size(), 0u);
        ASSERT_NE(h.app.world().resource<Renderer>(), nullptr) << "kept for those holding its textures";
        EXPECT_FALSE(h.app.world().resource<Renderer>()->frame_active());
        auto closed = h.events<WindowClosed>();
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0].window, e);
    }
}

TEST(WindowSync, without_close_on_request_the_window_stays_and_the_request_is_an_event) {
    // With false, the close request must leave the loop running, the app without an exit request
    // and the native window in place.
    Headless h(launcher_like_window(), false);
    ASSERT_TRUE(h.loop->frame());
    h.push_window_event(SDL_WINDOWEVENT_CLOSE);
    EXPECT_TRUE(h.loop->frame());
    EXPECT_FALSE(h.app.exit_requested().has_value());
    EXPECT_EQ(h.events<WindowCloseRequested>().size(), 1u);
    EXPECT_NE(h.sdl(), nullptr);
}

// A system waiting for a native window reads NativeWindows, which the layer changes between
// frames: marked when a window comes or goes, it wakes such a system then, and only then.
TEST(WindowSync, the_native_windows_are_marked_changed_exactly_when_one_is_created_or_destroyed) {
    Headless h;
    // Each run of the system adds one entry, so the length of the vector shows how often it was
    // woken and the values show what it saw.
    std::vector<std::size_t> seen;  // the number of native windows, at each run
    h.app.add_systems(Update, system([&seen](NonSend<NativeWindows> natives) {
                                  seen.push_back(natives->size());
                              }).when_inputs_change());
    // ASSERT_TRUE inside the lambda returns from the lambda only. A failed frame is recorded, and
    // the test goes on with its next step.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(h.loop->frame());
    };
    // Three frames but one entry: the system wakes for the first window and then sleeps.
    frames(3);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1}));

    h.window().title = "Retitled";
    frames(2);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1})) << "a window changed, none made";

    // Spawned without the PrimaryWindow marker, so primary() keeps finding the first window.
    Window second = launcher_like_window();
    second.title = "Second";
    const Entity other = h.app.world().spawn(std::move(second));
    frames(3);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2})) << "in the frame after the one that made it";

    // Destroying a window is a change as well, so the system runs once more and counts 1.
    h.app.world().despawn(other);
    frames(3);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 1}));
}

TEST(WindowInput, mouse_buttons_are_just_pressed_and_just_released_for_one_frame) {
    Headless h;
    ASSERT_TRUE(h.loop->frame());
    // Returns a copy of the table as it stands at the call, so each expectation below reads the
    // state after the latest frame.
    auto buttons = [&] { return *h.app.world().resource<ButtonInput<MouseButton>>(); };
    // One step is one frame: the events pushed before it and the state of the left button expected
    // after it. The steps build on each other, so their order matters: the second pushes nothing
    // and is still pressed only because the first pressed the button.
    struct Step {
        std::vector<std::pair<Uint32, Uint8>> pushed;
        bool pressed, just_pressed, just_released;
    };
    const Step steps[] = {
        {{{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT}}, true, true, false},
        {{}, true, false, false},
        {{{SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT}}, false, false, true},
        {{}, false, false, false},
        // A click within one frame is seen as both.
        {{{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT}, {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT}}, false, true, true},
        {{}, false, false, false},
    };
    int frame = 0;
    for (const auto& s : steps) {
        for (auto [type, b] : s.pushed) h.push_button(type, b);
        ASSERT_TRUE(h.loop->frame());
        ++frame;
        EXPECT_EQ(buttons().pressed(MouseButton::Left), s.pressed) << "frame " << frame;
        EXPECT_EQ(buttons().just_pressed(MouseButton::Left), s.just_pressed) << "frame " << frame;
        EXPECT_EQ(buttons().just_released(MouseButton::Left), s.just_released) << "frame " << frame;
        // The right button is never pushed, so a left click must not leak into it.
        EXPECT_FALSE(buttons().pressed(MouseButton::Right));
    }
}

TEST(WindowInput, keys_reach_the_held_table_and_the_merged_stream_with_their_window) {
    Headless h;
    ASSERT_TRUE(h.loop->frame());
    h.window().ime_enabled = true;  // a text field wants text
    ASSERT_TRUE(h.loop->frame());
    Uint32 id = SDL_GetWindowID(h.sdl());
    // Three events make two key inputs: the text that follows the E key is joined to it. The
    // logical key of E is therefore the typed text, the two UTF-8 bytes of é, and not the letter
    // e, while the held table still knows it as KeyE.
    h.push_key(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
    h.push_key(SDL_KEYDOWN, SDLK_e, SDL_SCANCODE_E);
    h.push_text("\xC3\xA9");
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    motion.motion.x = 100;
    motion.motion.y = 40;
    SDL_PushEvent(&motion);
    ASSERT_TRUE(h.loop->frame());

    const auto& keys = *h.app.world().resource<ButtonInput<KeyCode>>();
    EXPECT_TRUE(keys.pressed(KeyCode::ControlLeft));
    EXPECT_TRUE(keys.just_pressed(KeyCode::KeyE));
    auto stream = h.events<KeyboardInput>();
    ASSERT_EQ(stream.size(), 2u);
    EXPECT_TRUE(stream[0].logical_key.is(NamedKey::Control));
    EXPECT_EQ(stream[1].logical_key, Key::character("\xC3\xA9"));
    EXPECT_EQ(stream[1].window, h.primary());
    EXPECT_EQ(h.window().cursor_x, 100.0f);
    EXPECT_EQ(h.window().cursor_y, 40.0f);
    // The cursor is stored in logical units; the physical position is the same value times the
    // scale of the resolution, so 100 at scale 1 stays 100.
    EXPECT_FLOAT_EQ(h.window().physical_cursor_x(), 100.0f * h.window().resolution.scale());
}

// What a frame does with Tab or Enter (the focus moved, a form sent) must be in place before the
// keys typed after it are read, and the text typed before it must be read first: "name, Tab,
// password, Enter" typed in one go by a password manager must not lose a key to a slow frame.
TEST(WindowInput, a_command_key_ends_the_frame_and_begins_one_unless_it_comes_first) {
    Headless h;
    ASSERT_TRUE(h.loop->frame());
    h.window().ime_enabled = true;
    ASSERT_TRUE(h.loop->frame());
    std::vector<std::string> frames;  // the keys pressed in each frame that saw any
    // Writes down each frame's presses as one string: a character key adds its text, a named key
    // its name in angle brackets. Releases are skipped, and a frame without presses leaves no
    // entry, so the list shows only how the keys were split over frames.
    h.app.add_systems(Update, system([&frames](EventReader<KeyboardInput> keys) {
                          std::string seen;
                          for (const KeyboardInput& k : keys.read()) {
                              if (k.state != ButtonState::Pressed) continue;
                              seen += k.logical_key.is_character() ? k.logical_key.text
                                                                   : "<" + std::string(to_string(k.logical_key.named)) + ">";
                          }
                          if (!seen.empty()) frames.push_back(seen);
                      }));
    // Pushes a key as it is really typed: down, then the text if it makes any, then up. Tab and
    // Enter are pushed without text.
    const auto key = [&](SDL_Keycode sym, SDL_Scancode sc, const char* typed = nullptr) {
        h.push_key(SDL_KEYDOWN, sym, sc);
        if (typed) h.push_text(typed);
        h.push_key(SDL_KEYUP, sym, sc);
    };
    struct Case {
        const char* name;
        std::function<void()> typed;
        std::vector<std::string> want;
    };
    // In the first case four frames see keys: "a" is read before the Tab, the Tab stands alone,
    // "bc" share a frame, and the Enter stands alone. In the last case Shift does not split the
    // typing, so all three presses land in one frame.
    const Case cases[] = {
        {"name, Tab, password, Enter",
         [&] {
             key(SDLK_a, SDL_SCANCODE_A, "a");
             key(SDLK_TAB, SDL_SCANCODE_TAB);
             key(SDLK_b, SDL_SCANCODE_B, "b");
             key(SDLK_c, SDL_SCANCODE_C, "c");
             key(SDLK_RETURN, SDL_SCANCODE_RETURN);
         },
         {"a", "<Tab>", "bc", "<Enter>"}},
        {"two Tabs and Enter",
         [&] {
             key(SDLK_TAB, SDL_SCANCODE_TAB);
             key(SDLK_TAB, SDL_SCANCODE_TAB);
             key(SDLK_RETURN, SDL_SCANCODE_RETURN);
         },
         {"<Tab>", "<Tab>", "<Enter>"}},
        {"a modifier and a shortcut stay with the text",
         [&] {
             key(SDLK_x, SDL_SCANCODE_X, "x");
             key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
             key(SDLK_y, SDL_SCANCODE_Y, "Y");
         },
         {"x<Shift>Y"}},
    };
    for (const Case& c : cases) {
        frames.clear();
        c.typed();
        // Eight frames are more than the four the longest case needs. The rest drain the queue, so
        // that no key is left over for the next case, and a key delivered twice would show up as
        // an extra entry.
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(h.loop->frame());
        EXPECT_EQ(frames, c.want) << c.name;
    }
}

TEST(WindowInput, wheel_steps_arrive_in_lines_with_natural_scrolling_undone) {
    Headless h;
    ASSERT_TRUE(h.loop->frame());
    struct Row {
        float x, y;
        Uint32 direction;
        float want_x, want_y;
    };
    // The last row is the flipped case: SDL reports 1, 1 with the direction reversed, and the
    // event must carry -1, -1.
    const Row rows[] = {{0, 1, SDL_MOUSEWHEEL_NORMAL, 0, 1},
                        {0, -2.5f, SDL_MOUSEWHEEL_NORMAL, 0, -2.5f},
                        {1, 1, SDL_MOUSEWHEEL_FLIPPED, -1, -1}};
    for (const auto& r : rows) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(h.sdl());
        // Only the precise fields are set and the whole-number ones stay 0, so a result of -2.5
        // can come from nowhere else.
        e.wheel.preciseX = r.x;
        e.wheel.preciseY = r.y;
        e.wheel.direction = r.direction;
        SDL_PushEvent(&e);
    }
    // All rows go through one frame and must come out as separate events in the order pushed, not
    // added up into one.
    ASSERT_TRUE(h.loop->frame());
    auto wheel = h.events<MouseWheel>();
    ASSERT_EQ(wheel.size(), std::size(rows));
    for (std::size_t i = 0; i < wheel.size(); ++i) {
        EXPECT_EQ(wheel[i].unit, MouseScrollUnit::Line);
        EXPECT_FLOAT_EQ(wheel[i].x, rows[i].want_x) << i;
        EXPECT_FLOAT_EQ(wheel[i].y, rows[i].want_y) << i;
        EXPECT_EQ(wheel[i].window, h.primary());
    }
}

TEST(WindowLoopModes, the_mode_follows_the_focus_and_a_wake_up_ends_the_unfocused_wait) {
    Headless h;
    // The first mode applies while the window is focused, the second while it is not. The 60
    // seconds are far longer than the test should take, so an early end of the wait must have
    // another cause.
    h.app.insert_resource(
        UpdateSettings{UpdateMode::continuous(), UpdateMode::reactive_low_power(std::chrono::seconds(60))});
    ASSERT_TRUE(h.loop->frame());
    ASSERT_TRUE(h.loop->frame());
    EXPECT_EQ(h.loop->last_wait().end, FrameWait::End::NoWait) << "focused: continuous";

    h.push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(h.loop->frame());
    ASSERT_FALSE(h.window().focused);
    // Copied out of the world, so that the thread has a handle of its own and does not touch the
    // world while the frame runs.
    WakeUp wake = *h.app.world().resource<WakeUp>();
    std::thread other([wake] {
        // Gives the main thread time to enter its wait first, so that the wake-up has a wait to
        // end.
        std::this_thread::sleep_for(50ms);
        (void)wake.wake();  // the end of the wait below shows whether it arrived
    });
    // This frame is expected to block in its wait until the thread wakes it.
    ASSERT_TRUE(h.loop->frame());
    other.join();
    EXPECT_EQ(h.loop->last_wait().end, FrameWait::End::Event);
    EXPECT_EQ(h.loop->last_wait().by, LoopEvent::User);
}

TEST(Headless, the_frame_reads_back_in_the_clear_colour_and_writes_a_png) {
    Headless h;
    // Channels are stored as bytes: 0.10 * 255 is 25.5, rounded to 26, and 0.12 * 255 is 30.6,
    // rounded to 31. The alpha of 1 gives 255.
    h.app.insert_resource(ClearColor{0.10f, 0.10f, 0.12f, 1.0f});
    ASSERT_TRUE(h.loop->frame());
    const auto& frame = h.app.world().resource<Renderer>()->last_frame();
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->width, 1280u);
    ASSERT_EQ(frame->height, 720u);
    // The first pixel, the middle and the last pixel: a clear that misses an edge would fail here.
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{640u, 360u}, std::pair{1279u, 719u}}) {
        const std::uint8_t* p = frame->at(x, y);
        EXPECT_EQ(p[0], 26);
        EXPECT_EQ(p[1], 26);
        EXPECT_EQ(p[2], 31);
        EXPECT_EQ(p[3], 255);
    }
    std::string path = (std::filesystem::temp_directory_path() / "engine-window-headless.png").string();
    ASSERT_TRUE(write_png(path, *frame));
    int w = 0, hh = 0, n = 0;
    // The 4 asks for RGBA whatever the file holds, so that the bytes can be compared directly with
    // the frame's own.
    unsigned char* back = stbi_load(path.c_str(), &w, &hh, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(hh, 720);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 1280 * 720 * 4), frame->pixels);
    stbi_image_free(back);
    std::filesystem::remove(path);
    // A 2 by 2 RGBA image needs 16 bytes and gets 3, so the write must be refused.
    EXPECT_FALSE(write_png(path, RgbaImage{2, 2, std::vector<std::uint8_t>(3)})) << "pixel data of the wrong size";
}

TEST(Headless, sdl_clipboard_round_trips_unicode_text) {
    // SDL's clipboard belongs to its video subsystem, so a running window layer is needed although
    // no window is looked at.
    Headless h;
    ASSERT_TRUE(h.loop->frame());
    SdlClipboard clipboard;
    ASSERT_TRUE(clipboard.set_text(""));
    EXPECT_EQ(clipboard.get_text(), std::nullopt) << "no text reads as a failure";
    // Two-byte and three-byte UTF-8 characters between plain letters, to show that the bytes come
    // back unchanged.
    ASSERT_TRUE(clipboard.set_text("pa\xC3\x9F word \xE6\x97\xA5"));
    EXPECT_EQ(clipboard.get_text(), "pa\xC3\x9F word \xE6\x97\xA5");
}

TEST(WindowIcons, icons_are_built_only_from_whole_rgba_images) {
    struct Row {
        std::uint32_t w, h;
        std::size_t bytes;
        bool ok;
    };
    // The size must be width * height * 4: 16 by 16 takes 1024 bytes, and the 768 of a
    // three-channel image are refused. The row with width 0 matches that product, as both are 0,
    // and must still fail because the image is empty.
    const Row rows[] = {{16, 16, 16 * 16 * 4, true},
                        {256, 256, 256 * 256 * 4, true},
                        {16, 16, 16 * 16 * 3, false},
                        {0, 16, 0, false},
                        {16, 16, 0, false}};
    for (const auto& r : rows) {
        auto icon = WindowIcon::from_rgba(std::vector<std::uint8_t>(r.bytes, 0x80), r.w, r.h);
        EXPECT_EQ(icon.has_value(), r.ok) << r.w << "x" << r.h << " " << r.bytes;
        // A refusal has to come with a message, not just an empty result.
        if (!r.ok) {
            EXPECT_FALSE(icon.error().empty());
        }
    }
}

}  // namespace
