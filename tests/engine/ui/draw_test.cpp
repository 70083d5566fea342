// Pixel tests: the interface drawn by the window layer's software renderer on SDL's offscreen
// driver, read back and written as PNGs into the build tree (ui_pixels/) for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/ui/ui_plugin.hpp"
#include "engine/window/native.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "tests/engine/ui/login_like_tree.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

struct Rgba {
    int r, g, b, a;
};

struct Scene {
    explicit Scene(float width = 240, float height = 160) {
        Window w;
        w.title = "ui";
        w.resizable = false;
        w.decorations = false;
        w.resolution.width = width;
        w.resolution.height = height;
        WindowPlugin plugin(std::move(w));
        plugin.video_driver = "offscreen";
        plugin.keep_last_frame = true;
        app.add_plugins(default_window_plugins().set(std::move(plugin)));
        app.add_plugin(UiPlugin{});
        app.insert_resource(ClearColor{0, 0, 0, 1});
        app.world().spawn(Camera2d{});
        loop.emplace(app);
    }
    ~Scene() { loop.reset(); }

    Entity spawn(Style style, Entity parent = Entity::null()) {
        Entity e = app.world().spawn(Node{style});
        if (!parent.is_null()) app.world().add_child(parent, e);
        return e;
    }
    FontId font() {
        auto f = app.world().resource_mut<Fonts>()->load_file(std::string(TOVIK_SOURCE_DIR) +
                                                              "/assets/fonts/Poppins/Poppins-SemiBold.ttf");
        EXPECT_TRUE(f.has_value());
        return f.value();
    }
    // Layout runs in the frame, drawing after it: one frame shows the tree as spawned.
    const RgbaImage& draw(const std::string& name) {
        EXPECT_TRUE(loop->frame());
        const auto& frame = app.world().resource<Renderer>()->last_frame();
        EXPECT_TRUE(frame.has_value());
        const std::filesystem::path dir = std::filesystem::path(TOVIK_BINARY_DIR) / "ui_pixels";
        std::filesystem::create_directories(dir);
        (void)write_png((dir / (name + ".png")).string(), *frame);  // a lost picture only costs the diagnosis
        return *frame;
    }

    App app;
    std::optional<WindowLoop> loop;
};

Rgba at(const RgbaImage& img, int x, int y) {
    const std::uint8_t* p = img.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return {p[0], p[1], p[2], p[3]};
}

Style abs_box(float left, float top, float w, float h) {
    Style s;
    s.position_type = PositionType::Absolute;
    s.left = px(left);
    s.top = px(top);
    s.width = px(w);
    s.height = px(h);
    return s;
}

#define EXPECT_RGB(img, x, y, R, G, B)                         \
    do {                                                       \
        const Rgba c_ = at(img, x, y);                         \
        EXPECT_NEAR(c_.r, R, 3) << "at " << (x) << "," << (y); \
        EXPECT_NEAR(c_.g, G, 3) << "at " << (x) << "," << (y); \
        EXPECT_NEAR(c_.b, B, 3) << "at " << (x) << "," << (y); \
    } while (0)

TEST(UiDraw, a_rounded_bordered_clipped_and_outlined_box) {
    Scene s;
    Style clip = abs_box(20, 20, 120, 80);
    clip.overflow = Overflow{OverflowAxis::Clip, OverflowAxis::Clip};
    Entity parent = s.spawn(clip);
    Style inner = abs_box(40, 20, 120, 50);  // reaches 20 px past the parent's right edge
    inner.border = Edges::all(4);
    Entity b = s.spawn(inner, parent);
    s.app.world().insert(b, BackgroundColor{{1, 0, 0, 1}}, BorderColor{{0, 0, 1, 1}}, BorderRadius::all(16));

    Style lone = abs_box(170, 30, 40, 40);
    lone.border = Edges{0, 0, 0, 6};  // the bottom side only
    Entity o = s.spawn(lone);
    s.app.world().insert(o, BackgroundColor{{1, 1, 1, 1}}, BorderColor{{0, 1, 0, 1}}, Outline{3, 2, Color{1, 1, 0, 1}});

    // A radius larger than the box makes a pill: each end a half circle.
    Entity pill = s.spawn(abs_box(20, 110, 60, 30));
    s.app.world().insert(pill, BackgroundColor{{1, 0, 1, 1}}, BorderRadius::all(999));

    const RgbaImage& img = s.draw("rounded_box");
    // The box spans x 60..180, y 40..90; the clip ends at x 140.
    EXPECT_RGB(img, 100, 65, 255, 0, 0);  // inside
    EXPECT_RGB(img, 100, 41, 0, 0, 255);  // top border
    EXPECT_RGB(img, 62, 65, 0, 0, 255);   // left border
    EXPECT_RGB(img, 60, 40, 0, 0, 0);     // the rounded corner leaves its square empty
    EXPECT_RGB(img, 139, 65, 255, 0, 0);  // last pixel inside the clip
    EXPECT_RGB(img, 141, 65, 0, 0, 0);    // past the clip: nothing
    EXPECT_RGB(img, 150, 65, 0, 0, 0);
    // Along the corner's arc the edge is blended, not stepped: pixels there are part-covered.
    int blended = 0;
    for (int y = 40; y < 56; ++y)
        for (int x = 60; x < 76; ++x) {
            const Rgba c = at(img, x, y);
            blended += c.b > 20 && c.b < 235;
        }
    EXPECT_GT(blended, 6);

    EXPECT_RGB(img, 22, 125, 255, 0, 255);
    EXPECT_RGB(img, 50, 112, 255, 0, 255);
    EXPECT_RGB(img, 22, 112, 0, 0, 0);
    EXPECT_RGB(img, 77, 137, 0, 0, 0);

    // Single-side border and the outline 2 px outside, 3 px wide.
    EXPECT_RGB(img, 190, 35, 255, 255, 255);
    EXPECT_RGB(img, 190, 67, 0, 255, 0);
    EXPECT_RGB(img, 168, 50, 0, 0, 0);      // the gap between box and outline
    EXPECT_RGB(img, 166, 50, 255, 255, 0);  // on the outline
    EXPECT_RGB(img, 163, 50, 0, 0, 0);      // beyond it
}

TEST(UiDraw, later_siblings_draw_on_top_unless_a_stacking_order_says_otherwise) {
    Scene s;
    Style a = abs_box(10, 10, 60, 60);
    a.z_index = ZIndex{ZIndex::Kind::Local, 1};
    Entity first = s.spawn(a);
    s.app.world().insert(first, BackgroundColor{{1, 0, 0, 1}});
    Entity second = s.spawn(abs_box(40, 40, 60, 60));
    s.app.world().insert(second, BackgroundColor{{0, 1, 0, 1}});
    Entity third = s.spawn(abs_box(90, 90, 60, 60));
    s.app.world().insert(third, BackgroundColor{{0, 0, 1, 0.5f}});
    const RgbaImage& img = s.draw("stacking");
    EXPECT_RGB(img, 50, 50, 255, 0, 0);
    EXPECT_RGB(img, 95, 95, 0, 128, 128);  // half-transparent blue over green
}

TEST(UiDraw, an_image_with_tint_and_horizontal_flip) {
    Scene s;
    // Left half white, right half black.
    std::vector<std::uint8_t> px(4 * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t v = x < 2 ? 255 : 0;
            std::uint8_t* p = &px[(y * 4 + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    auto handle = s.app.world().resource_mut<Images>()->from_rgba(4, 2, px);
    ASSERT_TRUE(handle.has_value());
    ImageHandle image = *std::move(handle);
    handle = base::unexpected(ImageError{});
    Entity plain = s.spawn(abs_box(10, 10, 80, 40));
    s.app.world().insert(plain, UiImage{image, Color{1, 1, 1, 1}, false, ImageSampler::Nearest});
    Entity flipped = s.spawn(abs_box(10, 60, 80, 40));
    s.app.world().insert(flipped, UiImage{image, Color{1, 0, 0, 1}, true, ImageSampler::Nearest});

    // Black then white, stretched: linear sampling blends them in the middle, nearest does not.
    std::vector<std::uint8_t> ramp{0, 0, 0, 255, 255, 255, 255, 255};
    ImageHandle ramp_image = s.app.world().resource_mut<Images>()->from_rgba(2, 1, ramp).value();
    Entity linear = s.spawn(abs_box(120, 10, 100, 20));
    s.app.world().insert(linear, UiImage{ramp_image, Color{1, 1, 1, 1}, false, ImageSampler::Linear});

    const RgbaImage& img = s.draw("image_tint_flip");
    EXPECT_NEAR(at(img, 170, 20).r, 128, 20);
    EXPECT_RGB(img, 122, 20, 0, 0, 0);
    EXPECT_RGB(img, 218, 20, 255, 255, 255);
    EXPECT_RGB(img, 20, 30, 255, 255, 255);
    EXPECT_RGB(img, 80, 30, 0, 0, 0);
    EXPECT_RGB(img, 20, 80, 0, 0, 0);    // flipped: black on the left
    EXPECT_RGB(img, 80, 80, 255, 0, 0);  // white tinted red on the right
    EXPECT_FALSE(image.has_pixels()) << "the CPU copy is dropped once uploaded";

    // Once no handle holds the image, its texture goes at the next frame drawn.
    EXPECT_EQ(s.app.world().resource<UiRenderer>()->image_textures(), 2u);
    s.app.world().despawn(plain);
    s.app.world().despawn(flipped);
    image = ImageHandle{};
    s.draw("image_dropped");
    EXPECT_EQ(s.app.world().resource<UiRenderer>()->image_textures(), 1u) << "the ramp is still held";
    EXPECT_EQ(s.app.world().resource<Images>()->live_count(), 1u);
}

TEST(UiDraw, a_click_through_the_window_layer_presses_the_button_in_that_frame) {
    Scene s;
    Entity button = s.spawn(abs_box(20, 20, 80, 30));
    s.app.world().insert(button, Interaction::None, Button{});
    ASSERT_TRUE(s.loop->frame());  // opens the window and lays the button out
    const Entity primary = *Query<Entity, With<PrimaryWindow>>(s.app.world()).single();
    const std::uint32_t id = s.app.world().resource<NativeWindows>()->get(primary)->id();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    motion.motion.x = 40;
    motion.motion.y = 30;
    SDL_PushEvent(&motion);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.windowID = id;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.state = SDL_PRESSED;
    SDL_PushEvent(&down);
    ASSERT_TRUE(s.loop->frame());
    EXPECT_EQ(*s.app.world().get<Interaction>(button), Interaction::Pressed);
}

TEST(UiImages, images_that_cannot_be_used_are_refused_with_a_reason) {
    Images images;
    EXPECT_FALSE(images.from_rgba(2, 2, std::vector<std::uint8_t>(15)).has_value());
    EXPECT_FALSE(images.from_rgba(0, 0, {}).has_value());
    const std::vector<std::uint8_t> not_an_image{'G', 'I', 'F', '8', '9', 'a', 0, 0};
    EXPECT_FALSE(images.load_bytes(not_an_image).has_value());
    auto missing = images.load_file("/nonexistent/icon.png");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message.find("/nonexistent/icon.png"), std::string::npos);
    auto icon = images.load_file(std::string(TOVIK_SOURCE_DIR) + "/assets/images/icon.png");
    ASSERT_TRUE(icon.has_value());
    EXPECT_GT(icon->width(), 0u);
    EXPECT_EQ(images.live_count(), 1u);
}

TEST(UiDraw, wrapped_text_in_its_colour_inside_the_content_box) {
    Scene s(240, 160);
    const FontId font = s.font();
    Style p = abs_box(10, 10, 140, 140);
    p.padding = Edges::all(5);
    p.align_items = AlignItems::Start;
    Entity para = s.spawn(p);
    Entity t = s.spawn(Style{}, para);
    s.app.world().insert(t, Text("The quick brown fox jumps over the lazy dog", font, 16, Color{1, 0.2f, 0.2f, 1}));
    const RgbaImage& img = s.draw("wrapped_text");

    const ComputedText* laid = s.app.world().get<ComputedText>(t);
    ASSERT_NE(laid, nullptr);
    ASSERT_GE(laid->layout.lines.size(), 2u);
    EXPECT_LE(s.app.world().get<ComputedNode>(t)->size.x, 130.0f);
    // Lit pixels in each line's band, reddish, none right of the content box or below the last line.
    auto lit_in = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgba c = at(img, x, y);
                if (c.r > 128) {
                    ++n;
                    EXPECT_LT(c.g, c.r);
                }
            }
        return n;
    };
    const float top = 15.0f;
    for (const TextLine& line : laid->layout.lines)
        EXPECT_GT(lit_in(15, 145, int(top + line.top), int(top + line.top + line.height)), 20);
    const float bottom = top + laid->layout.size.y;
    EXPECT_EQ(lit_in(0, 240, int(bottom) + 2, 160), 0);
    EXPECT_EQ(lit_in(146, 240, 0, 160), 0);
}

TEST(UiDraw, a_login_screen_sized_tree_draws_in_one_frame) {
    Scene s(1280, 720);
    const FontId font = s.font();
    const auto tree = fixtures::spawn_login_like_tree(s.app.world(), font);
    EXPECT_GE(tree.nodes, 290);
    EXPECT_GE(tree.texts, 80);
    const RgbaImage& img = s.draw("login_like");
    EXPECT_GT(s.app.world().resource<UiRenderer>()->cached_glyphs(), 20u);
    EXPECT_RGB(img, 428, 300, 20, 20, 26);  // the page background in the list's padding
    EXPECT_RGB(img, 5, 5, 31, 31, 36);      // the form
}

}  // namespace
