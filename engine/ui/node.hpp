#pragma once

// The interface's components. An entity takes part in the interface when it has a Node; its place
// in the tree is the ECS hierarchy (only children that are nodes count). Everything else here is
// optional decoration read by layout, picking and drawing:
//
//   commands.spawn(ui::Node{style}, ui::BackgroundColor{{0.1f, 0.1f, 0.12f, 1}},
//                  ui::BorderRadius::all(8), ui::Interaction::None, ui::Button{});
//
// Values are logical pixels unless a name says physical. The layout writes ComputedNode in
// post-update, so systems of the next frame read it; a node spawned this frame has none yet.

#include <algorithm>
#include <cstdint>

#include "engine/ui/assets.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/style.hpp"
#include "engine/ui/text.hpp"

namespace engine::ui {

struct Node {
    Style style;
    friend bool operator==(const Node&, const Node&) = default;
};

// Written by the layout; set only when a value differs, so Changed<ComputedNode> is a real change.
struct ComputedNode {
    Vec2 size;                          // border box, physical pixels
    float inverse_scale_factor = 1.0f;  // physical → logical
    Vec2 center;                        // centre of the border box in the window, logical pixels
    Vec2 position;                      // top-left corner in the window, logical pixels
    Vec2 content_size;                  // what the padding box would show unclipped, logical pixels
    bool visible = false;               // computed visibility: false when it or an ancestor is hidden
    friend bool operator==(const ComputedNode&, const ComputedNode&) = default;

    Vec2 logical_size() const { return {size.x * inverse_scale_factor, size.y * inverse_scale_factor}; }
};

// Offset of the content of a scroll container. The layout clamps it to the real content extent
// and writes the clamped value back.
struct ScrollPosition {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const ScrollPosition&, const ScrollPosition&) = default;
};

// The style's Visibility and ZIndex values may also be put on the entity as components: there they
// override the style's own, so systems can hide a node or restack it without touching the style.

// Lifts the node and its subtree into the window-wide stacking order.
struct GlobalZIndex {
    std::int32_t value = 0;
    friend bool operator==(const GlobalZIndex&, const GlobalZIndex&) = default;
};

struct BackgroundColor {
    Color color{0, 0, 0, 0};
    friend bool operator==(const BackgroundColor&, const BackgroundColor&) = default;
};

struct BorderColor {
    Color color{0, 0, 0, 0};
    friend bool operator==(const BorderColor&, const BorderColor&) = default;
};

// Per-corner radii; at drawing each is clamped so that no corner exceeds a full circle.
struct BorderRadius {
    float top_left = 0.0f;
    float top_right = 0.0f;
    float bottom_right = 0.0f;
    float bottom_left = 0.0f;
    static constexpr BorderRadius all(float r) { return {r, r, r, r}; }
    friend bool operator==(const BorderRadius&, const BorderRadius&) = default;
};

// A line around the border box, `offset` outside it, following the corner radii.
struct Outline {
    float width = 0.0f;
    float offset = 0.0f;
    Color color{0, 0, 0, 0};
    friend bool operator==(const Outline&, const Outline&) = default;
};

enum class ImageSampler : std::uint8_t { Nearest, Linear };

// An image stretched over the node's content box.
struct UiImage {
    ImageHandle image;
    Color tint;
    bool flip_x = false;
    ImageSampler sampler = ImageSampler::Nearest;
    friend bool operator==(const UiImage&, const UiImage&) = default;
};

// A text leaf: the node is measured by its paragraph.
struct Text {
    Paragraph paragraph;

    Text() = default;
    explicit Text(Paragraph p) : paragraph(std::move(p)) {}
    Text(std::string text, FontId font, float size, Color color = {}) {
        paragraph.spans.push_back(TextSpan{std::move(text), font, size, color});
    }
};

// The positioned glyphs of a Text node, written by the layout for drawing.
struct ComputedText {
    TextLayoutInfo layout;
};

// Pointer state of a node that takes part in picking. Systems may write it too.
enum class Interaction : std::uint8_t { None, Hovered, Pressed };

// A button takes the pointer: nodes below it are neither hovered nor pressed.
struct Button {};
// A node with an Interaction that picking skips (neither hovered nor blocking).
struct PassThrough {};
// Takes the pointer without reacting to it: over this node's box, nothing drawn below it (its own
// subtree, drawn above it, excepted) is hovered or pressed. A dialog's backdrop carries it.
struct BlocksPointer {};

// The camera that the interface is drawn through; without one nothing is drawn.
struct Camera2d {};

}  // namespace engine::ui
