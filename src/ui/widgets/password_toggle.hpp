#pragma once
// The eye button of a password box: toggles the box's PasswordReveal and shows the open or the
// struck-through eye, tinted by hover.
#include "engine/app/alarm.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/input_systems.hpp"

namespace tovik::ui {

struct PasswordEyeButton {
    engine::Entity input;
};
struct PasswordEyeIcon {};
struct PasswordEyeIcons {
    engine::ui::ImageHandle eye;      // shown while the box is masked
    engine::ui::ImageHandle eye_off;  // shown while it is revealed
};

// Adds the eye button (naming the box being built) and its icon in the box's reserved right strip.
void spawn_password_eye(engine::ChildBuilder& parent);
engine::ui::ImageHandle draw_eye_icon(engine::ui::Images& images, bool struck_through);

// The eye's two images are drawn in memory once the interface has shown its first frame (or at once
// where nothing draws one): making them is work the first frame need not wait for, and until they
// exist the eye stays hidden. The system checks this itself rather than through a run condition,
// which would be asked in every frame once the images exist.
bool password_eye_icons_due(std::optional<engine::Res<PasswordEyeIcons>> icons,
                            std::optional<engine::Res<engine::ui::UiFrameCounters>> counters);
void setup_password_eye_icons(engine::Commands commands, engine::ResMut<engine::ui::Images> images,
                              std::optional<engine::Res<PasswordEyeIcons>> icons,
                              std::optional<engine::Res<engine::ui::UiFrameCounters>> counters, engine::TimeAlarm time);
void handle_password_eye_click(
    engine::Query<const engine::ui::Interaction, const PasswordEyeButton, engine::Changed<engine::ui::Interaction>>
        buttons,
    engine::Query<PasswordReveal> reveals);
void update_password_eye_icon(
    std::optional<engine::Res<PasswordEyeIcons>> icons, engine::Res<UiTheme> theme,
    engine::Query<const PasswordEyeButton, const engine::ui::Interaction, const engine::Children> buttons,
    engine::Query<const PasswordReveal> reveals,
    engine::Query<engine::ui::UiImage, engine::ui::Visibility, engine::With<PasswordEyeIcon>> icon_nodes);

}  // namespace tovik::ui
