#include "ui/login/overlay_systems.hpp"

#include <algorithm>

namespace tovik::ui::login {

namespace eui = engine::ui;

void block_pointer_under_overlays(engine::Commands commands,
                                  engine::Query<engine::Entity, const eui::Node, engine::Optional<const eui::ZIndex>,
                                                engine::Has<eui::BlocksPointer>, engine::Has<engine::Parent>>
                                      nodes) {
    // Every node whenever any node, stacking order, blocker or parent was written, added or removed:
    // a root that lost its parent or a stacking order set by any means is caught without tracking
    // how it came about, and a frame that touched none of them has nothing to catch.
    if (!nodes.changed()) return;
    for (auto [entity, node, z_override, blocking, has_parent] : nodes) {
        const eui::ZIndex z = z_override ? *z_override : node.style.z_index;
        const bool wanted = !has_parent && z.value >= kPointerBlockingStackOrder;
        if (wanted && !blocking) commands.entity(entity).insert(eui::BlocksPointer{});
        if (!wanted && blocking) commands.entity(entity).remove<eui::BlocksPointer>();
    }
}

void handle_block_modal_dismiss(
    engine::Commands commands,
    engine::Query<const eui::Interaction, engine::With<BlockModalDismiss>, engine::Changed<eui::Interaction>> buttons,
    engine::Query<engine::Entity, engine::Or<engine::With<PenaltyModal>, engine::With<AccountReviewModal>,
                                             engine::With<MaintenanceLoginModal>>>
        overlays) {
    bool pressed = false;
    for (const eui::Interaction& interaction : buttons) pressed |= interaction == eui::Interaction::Pressed;
    if (!pressed) return;
    for (engine::Entity overlay : overlays) commands.entity(overlay).despawn();
}

ThumbGeometry scrollbar_thumb_geometry(float visible, float total, float offset) {
    if (visible >= total || total <= 0.0f) return ThumbGeometry{100.0f, 0.0f};
    const float height = std::clamp(visible / total * 100.0f, 10.0f, 100.0f);
    const float fraction = std::clamp(offset / (total - visible), 0.0f, 1.0f);
    return ThumbGeometry{height, (100.0f - height) * fraction};
}

float scrollbar_content_height(const eui::ComputedNode& content) { return content.content_size.y; }

namespace {

template <class Contents, class Thumbs>
void place_thumb(const Contents& contents, Thumbs& thumbs) {
    auto content = contents.single();
    auto thumb = thumbs.single();
    if (!content || !thumb) return;
    const auto& [computed, scroll] = *content;
    const ThumbGeometry g =
        scrollbar_thumb_geometry(computed.logical_size().y, scrollbar_content_height(computed), scroll.y);
    // Written only when it moves, so an idle overlay leaves the layout and the frame alone.
    const eui::Style& now = thumb->get().style;
    if (now.height == eui::percent(g.height) && now.top == eui::percent(g.top)) return;
    (*thumb)->style.height = eui::percent(g.height);
    (*thumb)->style.top = eui::percent(g.top);
}

}  // namespace

void update_penalty_scrollbar_thumb(
    engine::Query<const eui::ComputedNode, const eui::ScrollPosition, engine::With<PenaltyScrollContent>> contents,
    engine::Query<eui::Node, engine::With<PenaltyScrollbarThumb>> thumbs) {
    place_thumb(contents, thumbs);
}

void update_terms_scrollbar_thumb(
    engine::Query<const eui::ComputedNode, const eui::ScrollPosition, engine::With<TermsScrollContent>> contents,
    engine::Query<eui::Node, engine::With<TermsScrollbarThumb>> thumbs) {
    place_thumb(contents, thumbs);
}

}  // namespace tovik::ui::login
