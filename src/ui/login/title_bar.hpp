#pragma once
// The login screen's own title bar (the window has none from the system): a 32 px bar over the top
// edge with the drag area, the title over the background pane, the back button and the window
// buttons (language, minimise, close); and the handlers of the drag area and the minimise button.
#include "core/shell/tray.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

inline constexpr float kTitleBarHeight = 32.0f;
inline constexpr float kWindowButtonWidth = 46.0f;

// Adds the title bar under the login screen's root. It must be the root's last child, so that it
// is drawn above the sidebar and the background pane; the drag area is its first child, so the
// buttons lie above it and take the pointer.
void build_title_bar(engine::ChildBuilder& root, const engine::ui::ImageHandle& globe_icon, const UiTheme& theme);

// A press with the left button held on the drag area asks the window layer to move the window.
void handle_title_bar_drag(engine::Query<const engine::ui::Interaction, engine::With<screen::TitleBarDragArea>,
                                         engine::Changed<engine::ui::Interaction>>
                               areas,
                           engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
                           engine::Query<engine::Window, engine::With<engine::PrimaryWindow>> windows);

// One HideToTray per press: the shell hides the window to the notification area.
void handle_minimize_button(engine::Query<const engine::ui::Interaction, engine::With<screen::MinimizeButton>,
                                          engine::Changed<engine::ui::Interaction>>
                                buttons,
                            engine::EventWriter<core::tray::HideToTray> hide);

}  // namespace tovik::ui::login
