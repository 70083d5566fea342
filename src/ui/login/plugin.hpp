#pragma once
// The login screen's plug-in: its shared resources, the initial load, the screen's construction and
// teardown, and the per-frame systems of the title bar and the close prompt, which run only while
// the launcher state is active.
#include <cstdint>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/assets.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

// The language button's globe, 72 x 72 straight-alpha RGBA, white with coverage in the alpha.
inline constexpr std::uint32_t kGlobeIconSize = 72;
std::vector<std::uint8_t> draw_globe_icon_pixels();

// On entry of the launcher state: the LoginScreen root over the whole window, with the title bar.
void spawn_login_screen(engine::Commands commands, engine::Res<UiTheme> theme,
                        engine::ResMut<engine::ui::Images> images);
// On exit of the launcher state: every LoginScreen tree; overlays outside it stay.
void cleanup_login_screen(engine::Commands commands, engine::Query<engine::Entity, engine::With<LoginScreen>> screens);

class LoginPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

}  // namespace tovik::ui::login
