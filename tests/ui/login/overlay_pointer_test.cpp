// Clicks with a synthetic pointer on every overlay: the dimmed area and an empty spot of the panel
// press nothing of the screen below, the overlay's own controls still take the pointer, and once
// the overlay is gone the screen is clickable again.
#include <gtest/gtest.h>

#include "tests/ui/login/overlay_fixture.hpp"
#include "tests/ui/login/overlay_samples.hpp"
#include "ui/login/block_overlays.hpp"
#include "ui/login/close_prompt.hpp"
#include "ui/login/terms_modal.hpp"

namespace tovik::ui::login {
namespace {

using engine::Entity;
using engine::ui::Interaction;
using testing::OverlayWindow;

struct Spot {
    float x, y;
};

struct OverlayCase {
    const char* name;
    std::function<void(engine::Commands&, const UiTheme&)> spawn;
    Spot empty_panel_spot;    // inside the panel, on no control
    bool panel_over_sidebar;  // the spot lies over the sidebar's button, not the pane's
};

class OverlayPointer : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayPointer, backdrop_and_empty_panel_press_nothing_below) {
    const OverlayCase& c = GetParam();
    OverlayWindow w;
    w.spawn(c.spawn);
    w.settle();

    for (Spot spot : {Spot{1200, 700} /* dimmed, over the pane */, Spot{100, 650} /* dimmed, over the sidebar */,
                      c.empty_panel_spot}) {
        w.click(spot.x, spot.y);
        EXPECT_EQ(w.interaction(w.pane_button), Interaction::None) << c.name << " at " << spot.x << "," << spot.y;
        EXPECT_EQ(w.interaction(w.sidebar_button), Interaction::None) << c.name << " at " << spot.x << "," << spot.y;
        EXPECT_EQ(w.interaction(w.site_logo), Interaction::None) << c.name << " at " << spot.x << "," << spot.y;
        w.release();
    }
    // The same spot reaches the screen once the overlay is gone.
    for (Entity root : engine::Query<Entity, engine::With<engine::ui::BlocksPointer>>(w.world()))
        w.world().despawn(root);
    w.settle();
    w.click(c.empty_panel_spot.x, c.empty_panel_spot.y);
    EXPECT_EQ(w.interaction(c.panel_over_sidebar ? w.sidebar_button : w.pane_button), Interaction::Pressed) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Overlays, OverlayPointer,
    ::testing::Values(
        OverlayCase{"penalty",
                    [](engine::Commands& c, const UiTheme& t) {
                        spawn_penalty_modal(c, t, testing::three_penalties(), std::nullopt);
                    },
                    {385, 300},
                    false},
        OverlayCase{"review",
                    [](engine::Commands& c, const UiTheme& t) { spawn_review_modal(c, t, "Wait, please."); },
                    {440, 360},
                    false},
        OverlayCase{"maintenance",
                    [](engine::Commands& c, const UiTheme& t) { spawn_maintenance_modal(c, t, "Back soon."); },
                    {440, 360},
                    false},
        // The terms panel covers the sidebar where the sign-in form's submit button lies.
        OverlayCase{"terms", [](engine::Commands& c, const UiTheme& t) { spawn_terms_modal(c, t); }, {290, 400}, true},
        OverlayCase{"close_prompt",
                    [](engine::Commands& c, const UiTheme& t) { close_prompt::spawn_close_prompt(c, t); },
                    {650, 360},
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverlayPointer, the_overlays_own_button_is_pressed_and_closes_it) {
    OverlayWindow w;
    w.spawn([](engine::Commands& c, const UiTheme& t) { spawn_review_modal(c, t, "Wait, please."); });
    w.settle();
    const Entity ok = w.single<BlockModalDismiss>();
    const auto box = w.rect(ok);
    w.click(box.x + box.w / 2, box.y + box.h / 2);
    EXPECT_EQ(w.count<AccountReviewModal>(), 0u);
    EXPECT_EQ(w.interaction(w.pane_button), Interaction::None);
}

TEST(OverlayPointer, a_stacking_order_below_100_or_a_nested_node_blocks_nothing) {
    OverlayWindow w;
    engine::ui::Style layer;
    layer.position_type = engine::ui::PositionType::Absolute;
    layer.width = engine::ui::percent(100);
    layer.height = engine::ui::percent(100);
    layer.z_index = engine::ui::ZIndex{engine::ui::ZIndex::Kind::Local, 99};
    const Entity toast_layer = w.world().spawn(engine::ui::Node{layer});
    w.settle();
    EXPECT_FALSE(w.world().has<engine::ui::BlocksPointer>(toast_layer));
    w.click(1200, 700);
    EXPECT_EQ(w.interaction(w.pane_button), Interaction::Pressed);
    w.release();

    // Lifted to 100 through the component, it blocks; back under 100, it stops.
    w.world().insert(toast_layer, engine::ui::ZIndex{engine::ui::ZIndex::Kind::Local, 100});
    w.settle();
    EXPECT_TRUE(w.world().has<engine::ui::BlocksPointer>(toast_layer));
    w.click(1200, 700);
    EXPECT_EQ(w.interaction(w.pane_button), Interaction::None);
    w.release();
    w.world().insert(toast_layer, engine::ui::ZIndex{engine::ui::ZIndex::Kind::Local, 5});
    w.settle();
    EXPECT_FALSE(w.world().has<engine::ui::BlocksPointer>(toast_layer));

    // A high stacking order inside the screen's tree is not an overlay root.
    w.world().remove<engine::ui::ZIndex>(toast_layer);
    w.world().add_child(w.pane_button, toast_layer);
    w.world().insert(toast_layer, engine::ui::ZIndex{engine::ui::ZIndex::Kind::Local, 120});
    w.settle();
    EXPECT_FALSE(w.world().has<engine::ui::BlocksPointer>(toast_layer));

    // Taken out of the tree again, with nothing else touched, it is a root at 120 and blocks.
    w.world().remove<engine::Parent>(toast_layer);
    w.settle();
    EXPECT_TRUE(w.world().has<engine::ui::BlocksPointer>(toast_layer));
}

}  // namespace
}  // namespace tovik::ui::login
