#pragma once
// What the login screen's pixel tests share: the launcher's undecorated window drawn by the
// software renderer on SDL's offscreen driver with its last frame kept, the theme's fonts loaded
// from the source tree, a pixel's colour read back, a stand-in login screen and a test fixture
// that opens the window and keeps the frames it draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/locale/plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "ui/login/resources.hpp"
#include "ui/login/title_bar.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login::testing {

inline void add_offscreen_window(engine::App& app) {
    engine::Window w;
    w.title = "Tovik Launcher";
    w.resizable = false;
    w.decorations = false;
    engine::WindowPlugin plugin(std::move(w));
    plugin.video_driver = "offscreen";
    plugin.keep_last_frame = true;
    app.add_plugins(engine::default_window_plugins().set(std::move(plugin)));
}

// The four text fonts of the theme; a font that does not load fails the test.
inline void load_theme_fonts(engine::App& app, UiTheme& theme) {
    auto& fonts = *app.world().resource_mut<engine::ui::Fonts>();
    auto load = [&](const char* path) {
        auto f = fonts.load_file(std::string(TOVIK_SOURCE_DIR) + "/assets/" + path);
        EXPECT_TRUE(f.has_value()) << path;
        return f.value_or(engine::ui::FontId{0});
    };
    theme.font_bold = load(kFontBoldPath);
    theme.font_regular = load(kFontRegularPath);
    theme.font_semibold = load(kFontSemiboldPath);
    theme.font_title = load(kFontTitlePath);
}

struct Rgb {
    int r, g, b;
};
inline Rgb at(const engine::RgbaImage& img, float x, float y) {
    const std::uint8_t* p = img.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return {p[0], p[1], p[2]};
}

enum class TitleBar { Without, With };

// The login screen's root with the sidebar at the theme's width on the theme's surface and the
// dark background pane beside it; the title bar, without its globe icon, over both when asked.
// `sidebar` fills the sidebar, which then lays its content out in a column inside the screen's
// padding; without it the sidebar stays a bare, unpadded box.
inline void spawn_stand_in_screen(engine::Commands& commands, const UiTheme& theme, TitleBar title_bar,
                                  const std::function<void(engine::ChildBuilder&)>& sidebar = {}) {
    using namespace engine::ui;
    Style root;
    root.width = percent(100);
    root.height = percent(100);
    Style side;
    side.width = px(theme.sidebar_width);
    side.height = percent(100);
    if (sidebar) {
        side.padding = Edges::all(theme.spacing_xl);
        side.flex_direction = FlexDirection::Column;
    }
    Style pane;
    pane.height = percent(100);
    pane.flex_grow = 1;
    commands.spawn(Node{root}, LoginScreen{}).with_children([&](engine::ChildBuilder& r) {
        auto s = r.spawn(Node{side}, BackgroundColor{theme.surface});
        if (sidebar) s.with_children(sidebar);
        r.spawn(Node{pane}, BackgroundColor{Color{0.05f, 0.05f, 0.08f, 1.0f}});
        if (title_bar == TitleBar::With) build_title_bar(r, ImageHandle{}, theme);
    });
}

// A 1280 x 720 offscreen window with the UI and the localisation plug-ins, a black clear colour,
// the theme with its fonts and a 2D camera. Each frame drawn is written as a PNG into the build
// tree (ui_pixels/) for a look.
class PixelTest : public ::testing::Test {
protected:
    // `add` adds the test's own plug-ins, resources and systems before the window opens.
    void open_window(const std::function<void(engine::App&)>& add) {
        add_offscreen_window(app);
        app.add_plugin(engine::ui::UiPlugin{});
        app.add_plugin(locale::LocalePlugin{});
        app.insert_resource(engine::ClearColor{0, 0, 0, 1});
        UiTheme theme;
        load_theme_fonts(app, theme);
        app.insert_resource(theme);
        if (add) add(app);
        app.world().spawn(engine::ui::Camera2d{});
        loop.emplace(app);
    }
    void TearDown() override { loop.reset(); }

    // Translation and layout settle over a few frames.
    void settle(int frames = 4) {
        for (int i = 0; i < frames; ++i) ASSERT_TRUE(loop->frame());
    }
    const engine::RgbaImage& draw(const std::string& name) {
        EXPECT_TRUE(loop->frame());
        const auto& frame = app.world().resource<engine::Renderer>()->last_frame();
        EXPECT_TRUE(frame.has_value());
        const auto dir = std::filesystem::path(TOVIK_BINARY_DIR) / "ui_pixels";
        std::filesystem::create_directories(dir);
        (void)engine::write_png((dir / (name + ".png")).string(), *frame);  // a lost picture only costs the diagnosis
        return *frame;
    }
    const engine::ui::ComputedNode& box(engine::Entity e) { return *app.world().get<engine::ui::ComputedNode>(e); }

    engine::App app;
    std::optional<engine::WindowLoop> loop;
};

}  // namespace tovik::ui::login::testing

#define EXPECT_RGB(img, x, y, R, G, B)                                                          \
    do {                                                                                        \
        const ::tovik::ui::login::testing::Rgb c_ = ::tovik::ui::login::testing::at(img, x, y); \
        EXPECT_NEAR(c_.r, R, 4) << "at " << (x) << "," << (y);                                  \
        EXPECT_NEAR(c_.g, G, 4) << "at " << (x) << "," << (y);                                  \
        EXPECT_NEAR(c_.b, B, 4) << "at " << (x) << "," << (y);                                  \
    } while (0)
