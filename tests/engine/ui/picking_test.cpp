// Layout on the ECS and pointer picking, driven by synthetic pointer state: a primary Window
// entity whose cursor the test moves and a mouse-button table it presses, without SDL.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/ui/ui_plugin.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

// Absolute placement keeps siblings from moving each other, so a test can work out hit points from
// the numbers alone. Left and top count from the parent when the node has one.
Style box(float left, float top, float w, float h) {
    Style s;
    s.position_type = PositionType::Absolute;
    s.left = px(left);
    s.top = px(top);
    s.width = px(w);
    s.height = px(h);
    return s;
}

// Each test builds its own instance, so no pointer or button state carries over between tests.
// Picking works on the layout of the frame before, so a test runs one frame after spawning before
// it expects a hit.
struct Ui {
    Ui() {
        app.add_plugin(UiPlugin{});
        // Only the UI plugin is added here, so the button table that the tests press has to be
        // created by hand.
        app.init_resource<ButtonInput<MouseButton>>();
        Window w;
        w.resolution.width = 400;
        w.resolution.height = 300;
        window = app.world().spawn(std::move(w), PrimaryWindow{});
    }

    // Both coordinates are set or cleared together; nullopt stands for a pointer outside the
    // window. The new place counts from the next frame() on.
    void pointer(std::optional<std::pair<float, float>> at) {
        Window* w = app.world().get_mut<Window>(window);
        w->cursor_x = at ? std::optional<float>(at->first) : std::nullopt;
        w->cursor_y = at ? std::optional<float>(at->second) : std::nullopt;
    }
    ButtonInput<MouseButton>& mouse() { return *app.world().resource_mut<ButtonInput<MouseButton>>(); }
    // One frame with the pointer where it is; presses and releases last for that frame only, as the
    // window layer does it.
    void frame() {
        app.update();
        // Clearing has to follow the update, or the systems would miss the press. A button that
        // was pressed and not released still counts as held in later frames, which the test of a
        // press held outside relies on.
        mouse().clear();
    }
    // Dereferences without a check, so the entity must carry an Interaction.
    Interaction interaction(Entity e) { return *app.world().get<Interaction>(e); }
    Entity child(Entity parent, Node node) {
        Entity c = app.world().spawn(std::move(node));
        app.world().add_child(parent, c);
        return c;
    }

    App app;
    Entity window;
};

// The button covers x 10 to 110 and y 10 to 50, so (50, 30) is on it and (300, 250) is not.
TEST(UiPicking, a_press_stays_while_the_button_is_held_outside_and_ends_on_release) {
    Ui ui;
    Entity button = ui.app.world().spawn(Node{box(10, 10, 100, 40)}, Interaction::None, Button{});
    ui.frame();  // layout

    ui.pointer({{50, 30}});
    ui.frame();
    EXPECT_EQ(ui.interaction(button), Interaction::Hovered);

    ui.mouse().press(MouseButton::Left);
    ui.frame();
    EXPECT_EQ(ui.interaction(button), Interaction::Pressed);

    ui.pointer({{300, 250}});
    ui.frame();
    EXPECT_EQ(ui.interaction(button), Interaction::Pressed) << "held outside, the press stays";

    ui.mouse().release(MouseButton::Left);
    ui.frame();
    EXPECT_EQ(ui.interaction(button), Interaction::None);

    // Holding the button down elsewhere and moving over a node only hovers it.
    ui.mouse().press(MouseButton::Left);
    // This frame uses up the press while the pointer is still at (300, 250). When the pointer
    // reaches the button, only the held state is left, and that must not start a press.
    ui.frame();
    ui.pointer({{50, 30}});
    ui.frame();
    EXPECT_EQ(ui.interaction(button), Interaction::Hovered);
    ui.mouse().release(MouseButton::Left);

    // A pointer leaving the window leaves nothing hovered.
    ui.frame();
    // The frame before this one ran with the button released and the pointer still over the node,
    // so the change to None comes from the missing cursor alone.
    ui.pointer(std::nullopt);
    ui.frame();
    EXPECT_EQ(ui.interaction(button), Interaction::None);
}

// No mouse button is ever pressed here, so nothing keeps the written value alive and picking
// resets it in the next frame.
TEST(UiPicking, a_press_set_by_a_system_ends_at_the_next_frame_without_a_held_button) {
    Ui ui;
    Entity button = ui.app.world().spawn(Node{box(10, 10, 100, 40)}, Interaction::None, Button{});
    ui.frame();
    *ui.app.world().get_mut<Interaction>(button) = Interaction::Pressed;  // as keyboard activation does
    ui.frame();
    EXPECT_EQ(ui.interaction(button), Interaction::None);
}

// Two nodes over each other at the pointer, the top one spawned later.
struct Layering {
    // Becomes the test's name through the generator below, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    bool top_is_button;
    // Outweighs the Button marker: with both set, the node is skipped and the press lands on the
    // one below.
    bool top_passes_through;
    Interaction top;
    Interaction below;
};

class UiPickingLayers : public ::testing::TestWithParam<Layering> {};

// The top node covers 50 to 100 on both axes and the lower one 0 to 200, so (60, 60) hits both and
// only the markers decide who reacts.
TEST_P(UiPickingLayers, the_topmost_node_takes_the_pointer_as_its_markers_say) {
    const Layering& c = GetParam();
    Ui ui;
    Entity below = ui.app.world().spawn(Node{box(0, 0, 200, 200)}, Interaction::None, Button{});
    Entity top = ui.app.world().spawn(Node{box(50, 50, 50, 50)}, Interaction::None);
    if (c.top_is_button) ui.app.world().insert(top, Button{});
    if (c.top_passes_through) ui.app.world().insert(top, PassThrough{});
    ui.frame();
    ui.pointer({{60, 60}});
    // Pointer and press arrive in the same frame, so the expected value is Pressed with no Hovered
    // frame before it.
    ui.mouse().press(MouseButton::Left);
    ui.frame();
    EXPECT_EQ(ui.interaction(top), c.top);
    EXPECT_EQ(ui.interaction(below), c.below);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UiPickingLayers,
    ::testing::Values(Layering{"button_blocks", true, false, Interaction::Pressed, Interaction::None},
                      Layering{"plain_interactive_node_lets_through", false, false, Interaction::Pressed,
                               Interaction::Pressed},
                      Layering{"pass_through_does_not_take_part", true, true, Interaction::None, Interaction::Pressed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UiPicking, stacking_order_decides_which_root_is_on_top) {
    Ui ui;
    // The overlay is spawned first but its local z-index lifts it over the later root.
    Style overlay_style = box(0, 0, 400, 300);
    // Without this the later root would be on top, as both cover the whole window and the one
    // spawned later wins a tie.
    overlay_style.z_index = ZIndex{ZIndex::Kind::Local, 100};
    Entity overlay = ui.app.world().spawn(Node{overlay_style}, Interaction::None, Button{});
    Entity screen = ui.app.world().spawn(Node{box(0, 0, 400, 300)});
    // Covers 10 to 60 on both axes, so the pointer at (20, 20) is over this button and the overlay
    // at once.
    Entity screen_button = ui.child(screen, Node{box(10, 10, 50, 50)});
    ui.app.world().insert(screen_button, Interaction::None, Button{});
    ui.frame();
    ui.pointer({{20, 20}});
    ui.frame();
    EXPECT_EQ(ui.interaction(overlay), Interaction::Hovered);
    EXPECT_EQ(ui.interaction(screen_button), Interaction::None);

    // A global z-index lifts a nested node above every root.
    ui.app.world().insert(screen_button, GlobalZIndex{1});
    ui.frame();  // the stack is rebuilt at post-update, picking sees it next frame
    ui.frame();
    EXPECT_EQ(ui.interaction(screen_button), Interaction::Hovered);
    EXPECT_EQ(ui.interaction(overlay), Interaction::None);
}

// All three roots fill the window and the backdrop, spawned last, is on top. It has neither
// Interaction nor Button, so the blocking comes from BlocksPointer alone.
TEST(UiPicking, a_blocking_backdrop_takes_the_pointer_but_its_own_controls_still_get_it) {
    Ui ui;
    Entity below = ui.app.world().spawn(Node{box(0, 0, 400, 300)}, Interaction::None, Button{});
    // Lacking a Button, this node would let the pointer through to the one below. That is why both
    // become Pressed once the backdrop is hidden.
    Entity under_backdrop = ui.app.world().spawn(Node{box(0, 0, 400, 300)}, Interaction::None);  // no Button
    Entity backdrop = ui.app.world().spawn(Node{box(0, 0, 400, 300)}, BlocksPointer{});
    Entity panel = ui.child(backdrop, Node{box(100, 100, 200, 100)});
    // Offsets add up through the panel: the control covers x 110 to 160 and y 110 to 140 in the
    // window. So (120, 120) hits it, while (250, 170) hits only the panel.
    Entity control = ui.child(panel, Node{box(10, 10, 50, 30)});
    ui.app.world().insert(control, Interaction::None, Button{});
    ui.frame();
    struct Case {
        float x, y;
        Interaction control, below;
    };
    for (const Case& c : {Case{20, 20, Interaction::None, Interaction::None},    // the dimmed area
                          Case{250, 170, Interaction::None, Interaction::None},  // an empty spot of the panel
                          Case{120, 120, Interaction::Pressed, Interaction::None}}) {
        ui.pointer({{c.x, c.y}});
        ui.mouse().press(MouseButton::Left);
        ui.frame();
        EXPECT_EQ(ui.interaction(control), c.control) << c.x << "," << c.y;
        EXPECT_EQ(ui.interaction(below), c.below) << c.x << "," << c.y;
        EXPECT_EQ(ui.interaction(under_backdrop), Interaction::None) << c.x << "," << c.y;
        // The release needs a frame of its own, so that the next case starts with a new press and
        // no node still held.
        ui.mouse().release(MouseButton::Left);
        ui.frame();
    }
    // Hidden, the backdrop blocks nothing.
    ui.app.world().insert(backdrop, Visibility::Hidden);
    // Lets the hidden state reach the computed nodes before the pointer is tried again at a point
    // that was blocked above.
    ui.frame();
    ui.pointer({{20, 20}});
    ui.mouse().press(MouseButton::Left);
    ui.frame();
    EXPECT_EQ(ui.interaction(below), Interaction::Pressed);
    EXPECT_EQ(ui.interaction(under_backdrop), Interaction::Pressed);
}

// Both the hidden child and the undisplayed node lie over the lower button at (20, 20) and are
// buttons themselves, so either would take the pointer if it still took part.
TEST(UiPicking, hidden_and_undisplayed_nodes_are_not_hovered_and_do_not_block) {
    Ui ui;
    Entity below = ui.app.world().spawn(Node{box(0, 0, 200, 200)}, Interaction::None, Button{});
    Entity parent = ui.app.world().spawn(Node{box(0, 0, 200, 200)});
    Entity hidden_child = ui.child(parent, Node{box(0, 0, 100, 100)});
    ui.app.world().insert(hidden_child, Interaction::None, Button{});
    Style none = box(0, 0, 100, 100);
    none.display = Display::None;
    Entity undisplayed = ui.app.world().spawn(Node{none}, Interaction::None, Button{});
    ui.app.world().insert(parent, Visibility::Hidden);  // inherited by the child
    ui.frame();
    ui.pointer({{20, 20}});
    ui.frame();
    EXPECT_EQ(ui.interaction(hidden_child), Interaction::None);
    EXPECT_EQ(ui.interaction(undisplayed), Interaction::None);
    EXPECT_EQ(ui.interaction(below), Interaction::Hovered);
    // A hidden node keeps its ComputedNode and is only flagged there, so the flag has to be read,
    // not the component's absence.
    EXPECT_FALSE(ui.app.world().get<ComputedNode>(hidden_child)->visible);

    // Two frames follow: the first computes the visibility anew after picking has run, the second
    // picks with it. The child then blocks the lower button, while the undisplayed node still
    // takes no part.
    ui.app.world().remove<Visibility>(parent);
    ui.frame();
    ui.frame();
    EXPECT_EQ(ui.interaction(hidden_child), Interaction::Hovered);
    EXPECT_EQ(ui.interaction(below), Interaction::None);
}

TEST(UiPicking, clipped_parts_of_a_node_do_not_take_the_pointer) {
    Ui ui;
    Style clip = box(0, 0, 100, 100);
    clip.overflow = Overflow{OverflowAxis::Clip, OverflowAxis::Clip};
    // The border moves the clip inwards to 5 to 95. The child starts at 5 and runs to 305, so x =
    // 97 and x = 150 are inside its own box and only the clip rejects them.
    clip.border = Edges::all(5);
    Entity parent = ui.app.world().spawn(Node{clip});
    Entity wide = ui.child(parent, Node{box(0, 0, 300, 50)});
    ui.app.world().insert(wide, Interaction::None, Button{});
    ui.frame();
    for (auto [x, expected] : {std::pair{50.0f, Interaction::Hovered}, std::pair{150.0f, Interaction::None},
                               std::pair{97.0f, Interaction::None} /* over the parent's border */}) {
        ui.pointer({{x, 20}});
        ui.frame();
        EXPECT_EQ(ui.interaction(wide), expected) << "x = " << x;
    }
}

// The outer clip spans 0 to 100 and the inner one 50 to 150, which leaves 50 to 100 on both axes.
TEST(UiPicking, nested_clips_intersect) {
    Ui ui;
    Style outer = box(0, 0, 100, 100);
    outer.overflow = Overflow{OverflowAxis::Clip, OverflowAxis::Clip};
    Entity a = ui.app.world().spawn(Node{outer});
    Style inner = box(50, 50, 100, 100);  // reaches past the outer clip
    inner.overflow = Overflow{OverflowAxis::Clip, OverflowAxis::Clip};
    Entity b = ui.child(a, Node{inner});
    // Placed at -50 from a parent at 50, it covers 0 to 300 in the window. All three points are
    // inside its box, so a miss can only come from a clip.
    Entity big = ui.child(b, Node{box(-50, -50, 300, 300)});
    ui.app.world().insert(big, Interaction::None, Button{});
    ui.frame();
    for (auto [x, y, expected] : {std::tuple{75.0f, 75.0f, Interaction::Hovered},
                                  std::tuple{25.0f, 25.0f, Interaction::None},      // outside the inner clip
                                  std::tuple{125.0f, 75.0f, Interaction::None}}) {  // outside the outer one
        ui.pointer({{x, y}});
        ui.frame();
        EXPECT_EQ(ui.interaction(big), expected) << x << "," << y;
    }
}

// Counts the frames in which an update system sees the interaction change.
struct ChangeCount {
    int n = 0;
};
// Adds one for each changed entity. The test below has a single entity with an Interaction, so the
// sum equals the number of frames with a change.
void count_changes(Query<Entity, Changed<Interaction>> changed, ResMut<ChangeCount> count) {
    for (Entity e : changed) {
        (void)e;
        ++count->n;
    }
}

TEST(UiPicking, the_interaction_counts_as_changed_only_when_its_value_changes) {
    Ui ui;
    ui.app.init_resource<ChangeCount>().add_systems(Update, count_changes);
    ui.app.world().spawn(Node{box(10, 10, 100, 40)}, Interaction::None, Button{});
    ui.frame();
    const int spawned = ui.app.world().resource<ChangeCount>()->n;  // the spawn itself counts once
    ui.pointer({{50, 30}});
    // The first of these frames turns None into Hovered. The other two would raise the count if
    // picking wrote the same value again.
    for (int i = 0; i < 3; ++i) ui.frame();
    EXPECT_EQ(ui.app.world().resource<ChangeCount>()->n, spawned + 1) << "hovered once, not every frame";
    ui.pointer({{52, 31}});
    ui.frame();
    EXPECT_EQ(ui.app.world().resource<ChangeCount>()->n, spawned + 1);
    ui.pointer({{300, 200}});
    ui.frame();
    // A second frame away from the button shows that None is not written again either.
    ui.frame();
    EXPECT_EQ(ui.app.world().resource<ChangeCount>()->n, spawned + 2);
}

// ---- layout on the ECS ---------------------------------------------------------------------------

struct SeenSize {
    // One entry per frame; nullopt means that the node had no ComputedNode yet.
    std::vector<std::optional<float>> widths;
};

// Layout runs after the update systems. Frame one therefore records nothing, frame two the 120
// laid out in frame one, and frame three the 200 set between the first two.
TEST(UiLayoutSystem, update_systems_see_the_previous_frames_layout_and_a_new_node_has_no_size) {
    Ui ui;
    Entity e = ui.app.world().spawn(Node{box(0, 0, 120, 30)});
    ui.app.init_resource<SeenSize>().add_systems(Update, [e](Query<const ComputedNode> nodes, ResMut<SeenSize> seen) {
        const ComputedNode* c = nodes.get(e);
        seen->widths.push_back(c ? std::optional<float>(c->size.x) : std::nullopt);
    });
    ui.frame();
    ui.app.world().get_mut<Node>(e)->style.width = px(200);
    ui.frame();
    ui.frame();
    const auto& w = ui.app.world().resource<SeenSize>()->widths;
    // Stops the test before the indexing below if the system did not run exactly once per frame.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_FALSE(w[0].has_value());
    EXPECT_EQ(w[1], 120.0f);
    EXPECT_EQ(w[2], 200.0f);
}

// The child is half of 100 wide, so 50 by 10 logical pixels, or 100 by 20 physical ones at scale
// 2. Its centre stays logical: 10 + 25 = 35 and 20 + 5 = 25.
TEST(UiLayoutSystem, geometry_is_in_physical_pixels_with_the_centre_in_logical_ones) {
    Ui ui;
    ui.app.world().get_mut<Window>(ui.window)->resolution.scale_factor = 2.0f;
    Entity root = ui.app.world().spawn(Node{box(10, 20, 100, 50)});
    Style half;
    half.width = percent(50);
    half.height = px(10);
    Entity c = ui.child(root, Node{half});
    ui.frame();
    const ComputedNode* n = ui.app.world().get<ComputedNode>(c);
    ASSERT_NE(n, nullptr);
    EXPECT_FLOAT_EQ(n->size.x, 100.0f);
    EXPECT_FLOAT_EQ(n->size.y, 20.0f);
    EXPECT_FLOAT_EQ(n->inverse_scale_factor, 0.5f);
    EXPECT_FLOAT_EQ(n->center.x, 35.0f);
    EXPECT_FLOAT_EQ(n->center.y, 25.0f);
}

TEST(UiLayoutSystem, the_tree_follows_reparenting_and_despawns) {
    Ui ui;
    Style row;
    row.width = px(300);
    row.height = px(50);
    Entity a = ui.app.world().spawn(Node{row});
    // No height is set, so the item gets its height from the row stretching it. The last check
    // depends on that: outside the row the height falls to 0.
    Style item;
    item.width = px(40);
    Entity x = ui.child(a, Node{item});
    Entity y = ui.child(a, Node{item});
    ui.frame();
    EXPECT_FLOAT_EQ(ui.app.world().get<ComputedNode>(y)->position.x, 40.0f);
    ui.app.world().despawn(x);
    ui.frame();
    EXPECT_FLOAT_EQ(ui.app.world().get<ComputedNode>(y)->position.x, 0.0f);
    // A node under a non-node entity is a root of its own.
    Entity holder = ui.app.world().spawn();
    // Moves the node away from the row it was in. The new parent has no Node, so the layout no
    // longer finds a parent for it.
    ui.app.world().add_child(holder, y);
    ui.frame();
    EXPECT_FLOAT_EQ(ui.app.world().get<ComputedNode>(y)->size.y, 0.0f) << "no longer stretched by the row";
}

// Three rows of 60 make 180 in a viewport of 100, so the offset can go from 0 to 80: 500 becomes
// 80 and -20 becomes 0.
TEST(UiLayoutSystem, scroll_positions_are_clamped_to_the_content_and_written_back) {
    Ui ui;
    Style viewport = box(0, 0, 100, 100);
    viewport.flex_direction = FlexDirection::Column;
    viewport.overflow = Overflow{OverflowAxis::Visible, OverflowAxis::Scroll};
    Entity list = ui.app.world().spawn(Node{viewport}, ScrollPosition{0, 500});
    Style row;
    row.height = px(60);
    // With shrinking on, the rows would be squeezed into the 100 pixels and nothing would be left
    // to scroll.
    row.flex_shrink = 0;
    Entity first = ui.child(list, Node{row});
    ui.child(list, Node{row});
    ui.child(list, Node{row});
    ui.frame();
    EXPECT_EQ(*ui.app.world().get<ScrollPosition>(list), (ScrollPosition{0, 80}));
    EXPECT_FLOAT_EQ(ui.app.world().get<ComputedNode>(first)->position.y, -80.0f);
    ui.app.world().get_mut<ScrollPosition>(list)->y = -20;
    ui.frame();
    EXPECT_EQ(*ui.app.world().get<ScrollPosition>(list), (ScrollPosition{0, 0}));
}

TEST(UiLayoutSystem, a_text_is_measured_again_only_when_its_words_change) {
    Ui ui;
    auto& fonts = *ui.app.world().resource_mut<Fonts>();
    auto font = fonts.load_file(std::string(TOVIK_SOURCE_DIR) + "/assets/fonts/Poppins/Poppins-SemiBold.ttf");
    ASSERT_TRUE(font.has_value());
    const FontId f = *font;
    Style shrink_to_text;
    // Out of the flow and without a width, the node takes its width from the text, which makes the
    // width a measure of the words.
    shrink_to_text.position_type = PositionType::Absolute;
    Entity label = ui.app.world().spawn(Node{shrink_to_text}, Text("Sign in", f, 16));
    ui.frame();
    const float width = ui.app.world().get<ComputedNode>(label)->size.x;
    EXPECT_GT(width, 10.0f);
    ASSERT_NE(ui.app.world().get<ComputedText>(label), nullptr);
    // Taken after the first layout, so any text shaped later shows up as a difference.
    const std::size_t shaped = ui.app.world().resource<Fonts>()->library().shaped_runs();

    // Colour and words sit in the same span of the same component, so the layout must tell which
    // of them changed.
    ui.app.world().get_mut<Text>(label)->paragraph.spans[0].color = Color{1, 0, 0, 1};
    ui.frame();
    EXPECT_EQ(ui.app.world().resource<Fonts>()->library().shaped_runs(), shaped) << "a colour is not a new text";

    // Longer words in the same font and size have to give a wider node, which shows that the new
    // text was measured.
    ui.app.world().get_mut<Text>(label)->paragraph.spans[0].text = "Sign in to play";
    ui.frame();
    EXPECT_GT(ui.app.world().get<ComputedNode>(label)->size.x, width);
}

}  // namespace
