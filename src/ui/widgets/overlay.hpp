#pragma once
// The layer behind every modal dialog: it covers and dims the whole window, draws above the
// screen and centres its one child, the dialog's card.
#include <utility>

#include "engine/app/system.hpp"
#include "engine/ui/node.hpp"
#include "ui/theme.hpp"

namespace tovik::ui {

inline constexpr engine::ui::Color kOverlayBackdrop{0.0f, 0.0f, 0.0f, 0.72f};

// Covers the window and centres its one child; the toasts' layer uses it without the dimming.
engine::ui::Style overlay_root_style(engine::ui::ZIndex z_index);
// A bordered column of the given width that clips its content to the rounded corners.
engine::ui::Style overlay_card_style(float width);

// The backdrop with the caller's markers; whether it takes the pointer is the caller's choice
// (an Interaction component on it swallows clicks meant for the screen below).
template <class... Components>
engine::EntityCommands spawn_overlay_root(engine::Commands& commands, engine::ui::ZIndex z_index,
                                          Components... components) {
    return commands.spawn(engine::ui::Node{overlay_root_style(z_index)}, engine::ui::BackgroundColor{kOverlayBackdrop},
                          std::move(components)...);
}

// The card on the theme's raised surface, with its border colour and radius.
engine::EntityCommands spawn_overlay_card(engine::ChildBuilder& root, const UiTheme& theme, float width);

}  // namespace tovik::ui
