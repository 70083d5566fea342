#pragma once
// The login screen's tree: built once on entry of the launcher state, torn down on its exit. The
// sidebar (site logo, then the sign-in form or a remembered player's quick access), the background
// pane and the title bar laid over both; with the three small images the screen draws itself.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/config/resources.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/assets.hpp"
#include "games/library.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

// White images with coverage in the (straight) alpha, 4 x 4 samples a pixel.
inline constexpr std::uint32_t kGlobeIconSize = 72;
inline constexpr std::uint32_t kTabFillWidth = 88;
inline constexpr std::uint32_t kTabEdgeWidth = 116;
inline constexpr std::uint32_t kTabImageHeight = 192;
std::vector<std::uint8_t> draw_globe_icon_pixels();
std::vector<std::uint8_t> draw_tab_fill_pixels();
std::vector<std::uint8_t> draw_tab_edge_pixels();

// The background pane's colour under the picture.
inline constexpr engine::ui::Color kBackgroundPaneColor{0.05f, 0.05f, 0.08f, 1.0f};

// The quick-access block's bottom padding: the height of everything above the sign-in area, so the
// block sits in the middle of the whole sidebar.
float quick_access_bottom_padding(const UiTheme& theme);

// The slanted edge pieces of the game tab and the action button: the solid triangle, the stripe.
struct TabImages {
    engine::ui::ImageHandle fill;
    engine::ui::ImageHandle edge;
};

// Everything under the LoginScreen root, in drawing order: sidebar, background pane, title bar.
void build_login_screen(engine::ChildBuilder& root, const engine::ui::ImageHandle& globe_icon, const UiTheme& theme,
                        const SessionData& session, const games::GameLibrary& library, const TabImages& tabs);

// What the background-image worker is handed: the cache file, the game and the trimmed server.
networking::BackgroundImageJob background_image_job(engine::Sender<networking::BackgroundImageMessage> sender,
                                                    const std::filesystem::path& data_dir,
                                                    const core::ServerConfig& server,
                                                    const BackgroundImageLoader& loader, games::GameId game);

void spawn_login_screen(engine::Commands commands, engine::Res<UiTheme> theme, engine::Res<SessionData> session,
                        engine::Res<games::GameLibrary> library, engine::Res<core::ServerConfig> server,
                        engine::ResMut<BackgroundImageLoader> loader, engine::ResMut<engine::ui::Images> images);
// On exit of the launcher state: every LoginScreen tree; overlays outside it stay.
void cleanup_login_screen(engine::Commands commands, engine::Query<engine::Entity, engine::With<LoginScreen>> screens);

}  // namespace tovik::ui::login
