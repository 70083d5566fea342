#include "ui/login/plugin.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "games/library.hpp"
#include "states/states.hpp"
#include "ui/login/close_prompt.hpp"
#include "ui/login/focus_and_code.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/overlay_systems.hpp"
#include "ui/login/resources.hpp"
#include "ui/login/title_bar.hpp"

namespace tovik::ui::login {
namespace {

// Each pixel is sampled at 4 x 4 points; its alpha is the covered share, rounded down.
constexpr std::array<float, 4> kSampleOffsets{0.125f, 0.375f, 0.625f, 0.875f};

bool globe_covers(float x, float y) {
    const float size = static_cast<float>(kGlobeIconSize);
    const float u = 2.0f * x / size - 1.0f;
    const float v = 2.0f * y / size - 1.0f;
    const float r = std::sqrt(u * u + v * v);
    constexpr float R = 0.86f;
    constexpr float w = 0.075f;
    if (std::fabs(r - R) < w) return true;
    if (r >= R) return false;
    if (std::fabs(v) < w || std::fabs(std::fabs(v) - 0.45f) < w || std::fabs(u) < w) return true;
    // The side meridians: an ellipse, hit by its first-order distance so the stroke keeps one width.
    const float k = std::sqrt((u / 0.4f) * (u / 0.4f) + (v / 0.86f) * (v / 0.86f));
    const float gu = u / (0.16f * k);
    const float gv = v / (0.7396f * k);
    const float g = std::sqrt(gu * gu + gv * gv);
    return std::fabs(k - 1.0f) / std::max(g, 0.0001f) < w;
}

}  // namespace

std::vector<std::uint8_t> draw_globe_icon_pixels() {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t{kGlobeIconSize} * kGlobeIconSize * 4);
    for (std::uint32_t row = 0; row < kGlobeIconSize; ++row) {
        for (std::uint32_t col = 0; col < kGlobeIconSize; ++col) {
            unsigned covered = 0;
            for (float b : kSampleOffsets)
                for (float a : kSampleOffsets)
                    if (globe_covers(static_cast<float>(col) + a, static_cast<float>(row) + b)) ++covered;
            rgba.insert(rgba.end(), {255, 255, 255, static_cast<std::uint8_t>(covered * 255 / 16)});
        }
    }
    return rgba;
}

void spawn_login_screen(engine::Commands commands, engine::Res<UiTheme> theme,
                        engine::ResMut<engine::ui::Images> images) {
    auto made = images->from_rgba(kGlobeIconSize, kGlobeIconSize, draw_globe_icon_pixels());
    // The size always matches the pixels, so the store cannot refuse it.
    engine::ui::ImageHandle globe = std::move(made).value();
    commands.insert_resource(screen::ActiveGameTab{games::GameId::ulmora()});

    engine::ui::Node root;
    root.style.width = engine::ui::percent(100);
    root.style.height = engine::ui::percent(100);
    commands.spawn(std::move(root), LoginScreen{}).with_children([&](engine::ChildBuilder& b) {
        build_title_bar(b, globe, *theme);
    });
}

void cleanup_login_screen(engine::Commands commands,
                          engine::Query<engine::Entity, engine::With<LoginScreen>> screens) {
    for (engine::Entity screen : screens) commands.entity(screen).despawn();
}

void LoginPlugin::build(engine::App& app) {
    // Only when absent: a value put in place before the plug-in is kept.
    app.init_resource<LoginFormData>();
    app.init_resource<SessionData>();
    app.init_resource<GameSessions>();
    app.init_resource<TermsScrollbarDragState>();
    app.init_resource<PenaltyScrollbarDragState>();
    app.init_resource<ResendCooldown>();

    app.add_systems(engine::OnEnter(AppState::Loading), setup_initial_load);
    app.add_systems(engine::OnEnter(AppState::Launcher), spawn_login_screen);
    app.add_systems(engine::OnExit(AppState::Launcher), cleanup_login_screen);

    app.add_systems(engine::Update,
                    engine::systems(handle_title_bar_drag, handle_minimize_button, close_prompt::handle_close_button,
                                    close_prompt::handle_close_prompt_buttons,
                                    close_prompt::handle_close_prompt_hover)
                        .run_if(engine::in_state(AppState::Launcher)));
    add_focus_and_code_systems(app);
    add_overlay_systems(app);
}

}  // namespace tovik::ui::login
