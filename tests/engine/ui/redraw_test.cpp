// Frames on demand: a frame in which nothing shown changed costs no layout pass, no drawing and no
// present; a change costs the frames it changes, and what is presented then shows it. Run through
// the window layer on SDL's offscreen driver, frame by frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/ui/ui_plugin.hpp"
#include "engine/window/native.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "tests/engine/ui/login_like_tree.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

struct Work {
    std::uint64_t layouts = 0;
    std::uint64_t draws = 0;
    std::uint64_t presents = 0;
    friend bool operator==(const Work&, const Work&) = default;
};

void PrintTo(const Work& w, std::ostream* os) {
    *os << "{layouts " << w.layouts << ", draws " << w.draws << ", presents " << w.presents << "}";
}

// A login-screen-sized tree with a caret and a button that changes colour under the pointer.
struct Screen {
    Screen() {
        Window w;
        w.resizable = false;
        w.decorations = false;
        w.resolution.width = 1280;
        w.resolution.height = 720;
        WindowPlugin plugin(std::move(w));
        plugin.video_driver = "offscreen";
        plugin.keep_last_frame = true;
        app.add_plugins(default_window_plugins().set(std::move(plugin)));
        app.add_plugin(UiPlugin{});
        app.insert_resource(ClearColor{0, 0, 0, 1});
        // Frames one after the other: the loop does not wait for the display here.
        app.insert_resource(UpdateSettings{UpdateMode::reactive(std::chrono::nanoseconds(0)),
                                           UpdateMode::reactive(std::chrono::nanoseconds(0))});
        auto font = app.world().resource_mut<Fonts>()->load_file(std::string(TOVIK_SOURCE_DIR) +
                                                                 "/assets/fonts/Poppins/Poppins-SemiBold.ttf");
        EXPECT_TRUE(font.has_value());
        World& world = app.world();
        world.spawn(Camera2d{});
        tree = fixtures::spawn_login_like_tree(world, font.value());
        caret = world.spawn(Node{absolute(600, 40, 2, 20)}, BackgroundColor{{1, 1, 1, 1}}, Visibility::Visible);
        world.add_child(tree.root, caret);
        button = world.spawn(Node{absolute(1000, 100, 120, 40)}, BackgroundColor{{0.2f, 0.2f, 0.8f, 1}},
                             Interaction::None, Button{});
        world.add_child(tree.root, button);
        label = world.spawn(Node{absolute(1000, 200, 200, 30)}, Text("Sign in", font.value(), 16));
        world.add_child(tree.root, label);
        // As widgets do: the colour follows the pointer state, written only when it changes.
        app.add_systems(Update, [](Query<const Interaction, BackgroundColor, Changed<Interaction>> buttons) {
            for (auto [interaction, background] : buttons)
                background->color =
                    interaction == Interaction::Hovered ? Color{0.9f, 0.3f, 0.2f, 1} : Color{0.2f, 0.2f, 0.8f, 1};
        });
        loop.emplace(app);
        for (int i = 0; i < 3; ++i) loop->frame();  // the window, the first layout and the first frame
    }
    ~Screen() { loop.reset(); }

    static Style absolute(float left, float top, float w, float h) {
        Style s;
        s.position_type = PositionType::Absolute;
        s.left = px(left);
        s.top = px(top);
        s.width = px(w);
        s.height = px(h);
        return s;
    }

    Work work() {
        const auto* c = app.world().resource<UiFrameCounters>();
        return {c->layouts, c->draws, app.world().resource<Renderer>()->presented_frames()};
    }
    // The work of `frames` frames.
    Work run(int frames) {
        const Work before = work();
        for (int i = 0; i < frames; ++i) EXPECT_TRUE(loop->frame());
        const Work after = work();
        return {after.layouts - before.layouts, after.draws - before.draws, after.presents - before.presents};
    }
    std::uint32_t window_id() {
        const Entity primary = *Query<Entity, With<PrimaryWindow>>(app.world()).single();
        return app.world().resource<NativeWindows>()->get(primary)->id();
    }
    // The window system says the window must be drawn again.
    void expose() {
        SDL_Event exposed{};
        exposed.type = SDL_WINDOWEVENT;
        exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
        exposed.window.windowID = window_id();
        SDL_PushEvent(&exposed);
    }
    void move_pointer(int x, int y) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = window_id();
        motion.motion.x = x;
        motion.motion.y = y;
        SDL_PushEvent(&motion);
    }
    // The colour of a pixel in the last presented frame.
    Color pixel(int x, int y) {
        const auto& frame = app.world().resource<Renderer>()->last_frame();
        EXPECT_TRUE(frame.has_value());
        const std::uint8_t* p = frame->at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }

    App app;
    std::optional<WindowLoop> loop;
    fixtures::LoginLikeTree tree;
    Entity caret;
    Entity button;
    Entity label;
};

TEST(UiRedraw, a_frame_with_nothing_changed_does_no_layout_no_drawing_and_no_present) {
    Screen s;
    s.run(2);  // the layout's own results settle
    EXPECT_EQ(s.run(30), (Work{0, 0, 0}));
}

// Each change, then ten frames: only the frame of the change does work, and only the work the
// change needs (a colour is drawn again without a layout pass).
TEST(UiRedraw, a_change_costs_only_the_frame_it_changes) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> change;
        Work expected;
    };
    const Case cases[] = {
        // A leaf shown or hidden needs no layout pass: its box is where it was.
        {"caret blink", [](Screen& s) { *s.app.world().get_mut<Visibility>(s.caret) = Visibility::Hidden; }, {0, 1, 1}},
        {"colour",
         [](Screen& s) {
             s.app.world().get_mut<BackgroundColor>(s.button)->color = {0, 1, 0, 1};
         },
         {0, 1, 1}},
        {"text",
         [](Screen& s) { s.app.world().get_mut<Text>(s.label)->paragraph.spans[0].text = "Signing in"; },
         {1, 1, 1}},
        {"style", [](Screen& s) { s.app.world().get_mut<Node>(s.button)->style.width = px(140); }, {1, 1, 1}},
        {"scroll",
         [](Screen& s) {
             for (auto [e, scroll] : Query<Entity, ScrollPosition>(s.app.world())) {
                 (void)e;
                 scroll->y += 10;
             }
         },
         {1, 1, 1}},
        {"despawn", [](Screen& s) { s.app.world().despawn(s.label); }, {1, 1, 1}},
        {"new node",
         [](Screen& s) {
             Entity e = s.app.world().spawn(Node{Screen::absolute(10, 10, 5, 5)}, BackgroundColor{{1, 0, 0, 1}});
             s.app.world().add_child(s.tree.root, e);
         },
         {1, 1, 1}},
        {"window size",
         [](Screen& s) {
             Entity w = *Query<Entity, With<PrimaryWindow>>(s.app.world()).single();
             s.app.world().get_mut<Window>(w)->resolution.width = 1200;
         },
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.run(2);
        c.change(s);
        // A window resize reaches SDL after the frame and comes back as an event: a second draw then.
        const Work work = s.run(10);
        if (std::string(c.name) == "window size") {
            EXPECT_EQ(work.layouts, 1u);
            EXPECT_GE(work.draws, 1u);
            EXPECT_LE(work.draws, 2u);
            EXPECT_EQ(work.draws, work.presents);
        } else {
            EXPECT_EQ(work, c.expected);
        }
    }
}

// Each blink redraws the caret's rectangle alone into the kept frame, and the frame presented is
// the one a whole redraw gives.
TEST(UiRedraw, a_blinking_caret_redraws_only_its_rectangle_and_the_frame_shows_it) {
    Screen s;
    s.run(2);
    EXPECT_EQ(s.pixel(601, 50).r, 1.0f);
    auto whole_redraw = [&s] {
        s.expose();
        EXPECT_EQ(s.run(2), (Work{0, 1, 1}));
        return s.app.world().resource<Renderer>()->last_frame()->pixels;
    };
    for (int blink = 0; blink < 4; ++blink) {
        SCOPED_TRACE(blink);
        const bool shown = blink % 2 == 1;
        const auto partials = s.app.world().resource<UiFrameCounters>()->partial_draws;
        *s.app.world().get_mut<Visibility>(s.caret) = shown ? Visibility::Visible : Visibility::Hidden;
        EXPECT_EQ(s.run(5), (Work{0, 1, 1}));
        const auto* counters = s.app.world().resource<UiFrameCounters>();
        EXPECT_EQ(counters->partial_draws, partials + 1);
        EXPECT_EQ(counters->last_partial, (PxRect{600, 40, 2, 20}));
        EXPECT_EQ(s.pixel(601, 50).r > 0.5f, shown);
        const auto blinked = s.app.world().resource<Renderer>()->last_frame()->pixels;
        EXPECT_TRUE(blinked == whole_redraw()) << "the kept frame differs from a whole redraw";
    }
}

// What is not a lone leaf shown or hidden takes the whole layout pass and a whole redraw.
TEST(UiRedraw, a_hidden_subtree_or_a_blink_beside_another_change_is_drawn_whole) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> change;
        bool caret_shown;  // the caret is Visible of its own, which a hidden ancestor does not override
    };
    const Case cases[] = {
        {"subtree",
         [](Screen& s) {
             s.app.world().insert(s.tree.root, Visibility::Visible);
             s.run(2);
             *s.app.world().get_mut<Visibility>(s.tree.root) = Visibility::Hidden;
         },
         true},
        {"blink and a text",
         [](Screen& s) {
             *s.app.world().get_mut<Visibility>(s.caret) = Visibility::Hidden;
             s.app.world().get_mut<Text>(s.label)->paragraph.spans[0].text = "Signing in";
         },
         false},
        {"blink and a colour",
         [](Screen& s) {
             *s.app.world().get_mut<Visibility>(s.caret) = Visibility::Hidden;
             s.app.world().get_mut<BackgroundColor>(s.button)->color = {0, 1, 0, 1};
         },
         false},
        {"visibility added", [](Screen& s) { s.app.world().insert(s.label, Visibility::Hidden); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.run(2);
        c.change(s);
        const Work work = s.run(5);
        EXPECT_EQ(work.draws, 1u);
        EXPECT_EQ(work.presents, 1u);
        EXPECT_EQ(s.app.world().resource<UiFrameCounters>()->partial_draws, 0u);
        EXPECT_EQ(s.pixel(601, 50).r > 0.5f, c.caret_shown);
    }
}

TEST(UiRedraw, a_hover_redraws_once_and_a_move_within_the_button_not_at_all) {
    Screen s;
    s.run(2);
    s.move_pointer(1010, 110);
    EXPECT_EQ(s.run(10).draws, 1u);
    EXPECT_GT(s.pixel(1050, 120).r, 0.8f);
    s.move_pointer(1020, 115);
    EXPECT_EQ(s.run(10), (Work{0, 0, 0}));
    s.move_pointer(5, 700);
    EXPECT_EQ(s.run(10).draws, 1u);
    EXPECT_LT(s.pixel(1050, 120).r, 0.3f);
}

TEST(UiRedraw, an_exposed_window_is_drawn_again_without_a_layout_pass) {
    Screen s;
    s.run(2);
    s.expose();
    EXPECT_EQ(s.run(5), (Work{0, 1, 1}));
    // A new clear colour is a new frame too.
    s.app.insert_resource(ClearColor{0.5f, 0, 0, 1});
    EXPECT_EQ(s.run(5).presents, 1u);
}

}  // namespace

namespace {

using namespace engine;
using namespace engine::ui;

// Every wipe of a secret span's buffer, as the span saw its memory right after it: zeroed or not.
struct WipeLog {
    static inline int wipes = 0;
    static inline int left_over = 0;  // wipes after which a byte was not zero
    static void observe(const char* data, std::size_t size) {
        ++wipes;
        for (std::size_t i = 0; i < size; ++i)
            if (data[i] != 0) {
                ++left_over;
                break;
            }
    }
};

TEST(UiSecretText, a_despawned_secret_node_wipes_every_copy_and_its_runs_were_never_cached) {
    Screen s;
    const std::string password = "correct horse battery staple";  // longer than a string's inline buffer
    FontId font = s.app.world().get<Text>(s.label)->paragraph.spans[0].font;
    Entity shown = s.app.world().spawn(Node{Screen::absolute(200, 600, 400, 30)},
                                       Text(Paragraph{{TextSpan{password, font, 16, {}, true}}}));
    s.app.world().add_child(s.tree.root, shown);
    Entity plain = s.app.world().spawn(Node{Screen::absolute(200, 640, 400, 30)},
                                       Text(Paragraph{{TextSpan{"plain words here", font, 16, {}}}}));
    s.app.world().add_child(s.tree.root, plain);
    s.run(3);
    FontLibrary& fonts = s.app.world().resource_mut<Fonts>()->library();
    // A span is shaped in runs of one font: here the whole text.
    EXPECT_TRUE(fonts.has_shaped_run(font, 16, "plain words here"));
    EXPECT_FALSE(fonts.has_shaped_run(font, 16, password));
    // The secret was laid out and drawn: it has glyphs.
    EXPECT_FALSE(s.app.world().get<ComputedText>(shown)->layout.glyphs.empty());

    WipeLog::wipes = WipeLog::left_over = 0;
    set_secret_wipe_observer(&WipeLog::observe);
    s.app.world().despawn(shown);
    s.run(2);  // the layout lets go of its copy
    set_secret_wipe_observer(nullptr);
    // The component's span and the layout's copy of the paragraph, at least.
    EXPECT_GE(WipeLog::wipes, 2);
    EXPECT_EQ(WipeLog::left_over, 0);
}

}  // namespace
