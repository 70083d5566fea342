#pragma once
// The per-frame systems of the login screen's overlays: the pointer taken by every overlay that
// stacks at 100 or more, the OK button that closes the block overlays, and the scrollbar thumbs of
// the penalty list and the terms text.
#include "engine/app/app.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "ui/login/resources.hpp"

namespace tovik::ui::login {

// Overlay roots at or above this stacking order take the pointer: a click on their dimmed area or
// on an empty spot of their panel presses nothing underneath.
inline constexpr int kPointerBlockingStackOrder = 100;

// Puts the engine's pointer blocker on every top-level node whose stacking order (the style's or
// the ZIndex component's) is at least 100, and takes it off one that drops below.
void block_pointer_under_overlays(
    engine::Commands commands,
    engine::Query<engine::Entity, const engine::ui::Node, engine::Optional<const engine::ui::ZIndex>,
                  engine::Has<engine::ui::BlocksPointer>, engine::Has<engine::Parent>>
        nodes);

// A pressed OK button closes every penalty, review and maintenance overlay at once.
void handle_block_modal_dismiss(
    engine::Commands commands,
    engine::Query<const engine::ui::Interaction, engine::With<BlockModalDismiss>,
                  engine::Changed<engine::ui::Interaction>>
        buttons,
    engine::Query<engine::Entity, engine::Or<engine::With<PenaltyModal>, engine::With<AccountReviewModal>,
                                             engine::With<MaintenanceLoginModal>>>
        overlays);

// A thumb's height and top offset, both in percent of its track.
struct ThumbGeometry {
    float height = 100.0f;
    float top = 0.0f;
    friend bool operator==(const ThumbGeometry&, const ThumbGeometry&) = default;
};
// `visible` is what the scroll node shows, `total` the extent of what it scrolls over and `offset`
// its scroll position, all in logical pixels.
ThumbGeometry scrollbar_thumb_geometry(float visible, float total, float offset);
// The extent the layout clamps the scroll position to: the children with their margins and the
// container's padding, as the layout measured it in the last frame.
float scrollbar_content_height(const engine::ui::ComputedNode& content);

void update_penalty_scrollbar_thumb(
    engine::Query<const engine::ui::ComputedNode, const engine::ui::ScrollPosition, engine::With<PenaltyScrollContent>>
        contents,
    engine::Query<engine::ui::Node, engine::With<PenaltyScrollbarThumb>> thumbs);
void update_terms_scrollbar_thumb(
    engine::Query<const engine::ui::ComputedNode, const engine::ui::ScrollPosition, engine::With<TermsScrollContent>>
        contents,
    engine::Query<engine::ui::Node, engine::With<TermsScrollbarThumb>> thumbs);

// Registers the overlays' systems and resources; called once from the login plug-in.
void add_overlay_systems(engine::App& app);

}  // namespace tovik::ui::login
