/*
 * Loads the fonts and the logo at start-up and publishes them in the theme resource. A file that
 * fails to load is logged and start-up goes on, with kMissingFont or a default logo handle in its
 * place.
 */
#include "ui/theme.hpp"

#include "engine/log/log.hpp"

namespace tovik::ui {
namespace {

engine::ui::FontId load_font(engine::ui::Fonts& fonts, const std::string& folder, const char* path) {
    auto loaded = fonts.load_file(folder + "/" + path);
    if (!loaded) {
        engine::log::error("Failed to load font {}: {}", path, loaded.error().message);
        return kMissingFont;
    }
    return *loaded;
}

}  // namespace

void load_fonts(engine::Commands commands, engine::Res<AssetFolder> folder, engine::ResMut<engine::ui::Fonts> fonts,
                engine::ResMut<engine::ui::Images> images) {
    UiTheme theme;
    theme.font_bold = load_font(*fonts, folder->path, kFontBoldPath);
    theme.font_regular = load_font(*fonts, folder->path, kFontRegularPath);
    theme.font_semibold = load_font(*fonts, folder->path, kFontSemiboldPath);
    theme.font_title = load_font(*fonts, folder->path, kFontTitlePath);
    // The title face has no arrows (the sign-in button's U+2192); Montserrat has them.
    if (theme.font_regular != kMissingFont) fonts->set_fallbacks({theme.font_regular});
    auto logo = images->load_file(folder->path + "/" + kLogoPath);
    if (!logo)
        engine::log::error("Failed to load image {}: {}", kLogoPath, logo.error().message);
    else
        theme.logo = *std::move(logo);
    // Inserted last, so no system sees a half-filled theme.
    commands.insert_resource(std::move(theme));
}

void ThemePlugin::build(engine::App& app) {
    // Keeps a folder that is already set, so a program with its assets elsewhere must insert its
    // AssetFolder before adding this plug-in.
    app.insert_resource_if_absent(AssetFolder{});
    app.add_systems(engine::Startup, load_fonts);
}

}  // namespace tovik::ui
