#pragma once
// What the login screen's pixel tests share: the launcher's undecorated window drawn by the
// software renderer on SDL's offscreen driver with its last frame kept, the theme's fonts loaded
// from the source tree, and a pixel's colour read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/app/app.hpp"
#include "engine/ui/assets.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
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

}  // namespace tovik::ui::login::testing

#define EXPECT_RGB(img, x, y, R, G, B)                                                          \
    do {                                                                                        \
        const ::tovik::ui::login::testing::Rgb c_ = ::tovik::ui::login::testing::at(img, x, y); \
        EXPECT_NEAR(c_.r, R, 4) << "at " << (x) << "," << (y);                                  \
        EXPECT_NEAR(c_.g, G, 4) << "at " << (x) << "," << (y);                                  \
        EXPECT_NEAR(c_.b, B, 4) << "at " << (x) << "," << (y);                                  \
    } while (0)
