/*
 * Builds the shared parts of window-covering layers: the style of the full-window root, and the
 * style and entity of the card placed in it.
 */
#include "ui/widgets/overlay.hpp"

namespace tovik::ui {

namespace eui = engine::ui;

// Absolute position takes the layer out of its siblings' flow, so showing it moves nothing else.
eui::Style overlay_root_style(eui::ZIndex z_index) {
    eui::Style s;
    s.position_type = eui::PositionType::Absolute;
    s.left = eui::px(0);
    s.top = eui::px(0);
    s.width = eui::percent(100);
    s.height = eui::percent(100);
    s.align_items = eui::AlignItems::Center;
    s.justify_content = eui::JustifyContent::Center;
    s.z_index = z_index;
    return s;
}

// Only the width is fixed; the height is left to the content.
eui::Style overlay_card_style(float width) {
    eui::Style s;
    s.flex_direction = eui::FlexDirection::Column;
    s.width = eui::px(width);
    s.border = eui::Edges::all(1);
    s.overflow = {eui::OverflowAxis::Clip, eui::OverflowAxis::Clip};
    return s;
}

engine::EntityCommands spawn_overlay_card(engine::ChildBuilder& root, const UiTheme& theme, float width) {
    return root.spawn(eui::Node{overlay_card_style(width)}, eui::BackgroundColor{theme.surface_raised},
                      eui::BorderColor{theme.border}, eui::BorderRadius::all(theme.radius));
}

}  // namespace tovik::ui
