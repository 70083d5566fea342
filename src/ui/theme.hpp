#pragma once
// The one set of fonts, logo, colours and sizes every screen draws with. Inserted once at start-up
// and never changed afterwards.
#include <string>

#include "engine/app/app.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/text.hpp"

namespace tovik::ui {

using engine::ui::Color;

// Each channel of a hex colour is exactly its 8-bit value divided by 255.
constexpr Color hex_color(unsigned rgb, float alpha = 1.0f) {
    return Color{static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}
constexpr Color with_alpha(Color c, float alpha) { return Color{c.r, c.g, c.b, alpha}; }
inline constexpr Color kTransparent{0.0f, 0.0f, 0.0f, 0.0f};

// Asset paths, relative to the program's asset folder.
inline constexpr const char* kFontBoldPath = "fonts/Montserrat/static/Montserrat-Bold.ttf";
inline constexpr const char* kFontRegularPath = "fonts/Montserrat/static/Montserrat-Regular.ttf";
inline constexpr const char* kFontSemiboldPath = "fonts/Montserrat/static/Montserrat-SemiBold.ttf";
inline constexpr const char* kFontTitlePath = "fonts/Poppins/Poppins-SemiBold.ttf";
inline constexpr const char* kLogoPath = "images/logo.png";

// Fonts (filled in by load_fonts), then the 18 colours, then the 13 sizes in logical pixels.
struct UiTheme {
    engine::ui::FontId font_bold = 0;
    engine::ui::FontId font_regular = 0;
    engine::ui::FontId font_semibold = 0;
    engine::ui::FontId font_title = 0;
    engine::ui::ImageHandle logo;

    Color accent = hex_color(0xE0AA2E);
    Color accent_hover = hex_color(0xF0C04A);
    Color accent_pressed = hex_color(0xB8861E);
    Color accent_disabled = hex_color(0x7A6430);
    Color disabled{0.40f, 0.40f, 0.45f, 1.0f};
    Color accent_light = hex_color(0xF5CC5C);
    Color background{0.08f, 0.08f, 0.10f, 1.0f};
    Color surface{0.12f, 0.12f, 0.15f, 0.95f};
    Color surface_raised{0.16f, 0.16f, 0.20f, 0.98f};
    Color text{0.95f, 0.95f, 0.97f, 1.0f};
    Color text_secondary{0.75f, 0.75f, 0.80f, 1.0f};
    Color text_muted{0.50f, 0.50f, 0.55f, 1.0f};
    Color text_on_accent = hex_color(0x1A1206);
    Color border{1.0f, 1.0f, 1.0f, 0.10f};
    Color border_focus = hex_color(0xE0AA2E, 0.80f);
    Color error{0.90f, 0.30f, 0.30f, 1.0f};
    Color success{0.30f, 0.80f, 0.40f, 1.0f};
    Color warning{0.95f, 0.75f, 0.20f, 1.0f};

    float sidebar_width = 355.0f;
    float radius = 8.0f;
    float radius_small = 4.0f;
    float spacing_sm = 8.0f;
    float spacing_md = 16.0f;
    float spacing_lg = 24.0f;
    float spacing_xl = 32.0f;
    float font_size_xs = 12.0f;
    float font_size_sm = 14.0f;
    float font_size_md = 16.0f;  // also the size from which text boxes estimate glyph widths
    float font_size_lg = 20.0f;
    float font_size_xl = 24.0f;
    float font_size_xxl = 32.0f;
};

// A font that failed to load: no glyphs arrive for it, so its texts are not drawn.
inline constexpr engine::ui::FontId kMissingFont = ~engine::ui::FontId{0};

// Where the asset paths above are found.
struct AssetFolder {
    std::string path = "assets";
};

// Start-up: loads the fonts and the logo and inserts the theme, which exists from the first update.
void load_fonts(engine::Commands commands, engine::Res<AssetFolder> folder, engine::ResMut<engine::ui::Fonts> fonts,
                engine::ResMut<engine::ui::Images> images);

class ThemePlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

}  // namespace tovik::ui
