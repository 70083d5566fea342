/*
 * Builds a fixed UI tree in a given world and returns its first root with the totals. Two local
 * helpers do the spawning and counting, so the running counts also steer the build: the list loop
 * stops on them, not on a card number. The caller supplies a font id that is used for every text,
 * and runs layout itself. The overlay is a second root, so a walk down from the returned root does
 * not reach it.
 */
#pragma once
// A tree of the size of a dense login screen: about 300 nodes of which 80 are texts, with rounded
// bordered boxes, a clipped scroll list and an overlay. Shared by the draw test and the benchmark.
#include <string>

#include "engine/ecs/world.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui::fixtures {

struct LoginLikeTree {
    // The form and list root only; the two counts below also include the overlay and its texts.
    Entity root;
    int nodes = 0;
    int texts = 0;
};

inline LoginLikeTree spawn_login_like_tree(World& world, FontId font) {
    LoginLikeTree out;
    // A null parent leaves the new node unattached, which makes it a root. Counting here keeps the
    // loop limits below right, so nodes have to be spawned through this helper.
    auto spawn = [&](Entity parent, Style style) {
        Entity e = world.spawn(Node{style});
        if (!parent.is_null()) world.add_child(parent, e);
        ++out.nodes;
        return e;
    };
    auto text = [&](Entity parent, std::string words, float size) {
        Style s;
        Entity e = spawn(parent, s);
        world.insert(e, Text(std::move(words), font, size, Color{0.9f, 0.9f, 0.92f, 1}));
        ++out.texts;
        return e;
    };
    Style root;
    root.width = percent(100);
    root.height = percent(100);
    root.flex_direction = FlexDirection::Row;
    out.root = spawn(Entity::null(), root);
    world.insert(out.root, BackgroundColor{{0.08f, 0.08f, 0.1f, 1}});

    // Left: the form with fields and buttons.
    Style form;
    form.width = px(420);
    form.flex_direction = FlexDirection::Column;
    form.padding = Edges::all(24);
    form.row_gap = 8;
    Entity f = spawn(out.root, form);
    world.insert(f, BackgroundColor{{0.12f, 0.12f, 0.14f, 1}});
    for (int i = 0; i < 10; ++i) {
        Style field;
        field.height = px(44);
        field.border = Edges::all(1);
        field.padding = Edges{16, 16, 0, 0};
        field.align_items = AlignItems::Center;
        // Keeps the 44 pixel height when the column is too short for ten fields.
        field.flex_shrink = 0;
        Entity box = spawn(f, field);
        world.insert(box, BackgroundColor{{1, 1, 1, 0.05f}}, BorderColor{{1, 1, 1, 0.2f}}, BorderRadius::all(6),
                     Interaction::None, Button{});
        Style inner;
        inner.flex_direction = FlexDirection::Row;
        inner.column_gap = 4;
        Entity row = spawn(box, inner);
        text(row, "Label " + std::to_string(i), 14);
        text(row, "value", 14);
        Style icon;
        icon.width = px(12);
        icon.height = px(12);
        Entity ic = spawn(row, icon);
        world.insert(ic, BackgroundColor{{0.9f, 0.7f, 0.2f, 1}}, BorderRadius::all(6));
    }
    // Right: a news list that scrolls.
    Style side;
    side.flex_grow = 1;
    side.flex_direction = FlexDirection::Column;
    side.overflow = Overflow{OverflowAxis::Clip, OverflowAxis::Scroll};
    side.padding = Edges::all(16);
    side.row_gap = 6;
    Entity list = spawn(out.root, side);
    world.insert(list, ScrollPosition{0, 40});
    // The form leaves 53 nodes and 20 texts. 29 cards with texts add 6 nodes each, giving 227,
    // then 15 without texts add 4 each, giving 287, and a last card with two dots ends at 290.
    for (int i = 0; out.nodes < 290; ++i) {
        Style card;
        card.flex_direction = FlexDirection::Column;
        card.padding = Edges::all(10);
        card.border = Edges{0, 0, 0, 2};
        card.flex_shrink = 0;
        Entity c = spawn(list, card);
        world.insert(c, BackgroundColor{{0.15f, 0.15f, 0.18f, 1}}, BorderColor{{0.9f, 0.7f, 0.2f, 1}},
                     BorderRadius{8, 8, 0, 0});
        // Stops at 78 so that the two overlay texts bring the total to 80; the overlay also brings
        // the nodes to 293.
        if (out.texts < 78) {
            text(c, "News item " + std::to_string(i), 16);
            text(c, "A short line of text that wraps inside the card when it is long enough to wrap", 12);
        }
        for (int k = 0; k < 3 && out.nodes < 290; ++k) {
            Style dot;
            dot.width = px(8);
            dot.height = px(8);
            Entity d = spawn(c, dot);
            world.insert(d, BackgroundColor{{1, 1, 1, 0.3f}});
        }
    }
    // An overlay with its own stacking order, as dialogs have.
    Style overlay;
    overlay.position_type = PositionType::Absolute;
    overlay.left = px(900);
    overlay.top = px(500);
    overlay.width = px(300);
    overlay.height = px(160);
    overlay.padding = Edges::all(12);
    overlay.z_index = ZIndex{ZIndex::Kind::Local, 100};
    Entity o = spawn(Entity::null(), overlay);
    world.insert(o, BackgroundColor{{0, 0, 0, 0.72f}}, BorderRadius::all(12), Outline{2, 1, {0.9f, 0.7f, 0.2f, 1}});
    text(o, "Overlay title", 18);
    text(o, "Overlay body", 14);
    return out;
}

}  // namespace engine::ui::fixtures
