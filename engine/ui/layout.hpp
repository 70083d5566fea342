#pragma once

// The layout tree and the flex layout over it. Plain data: nodes with a style, ordered children
// and, for leaves such as texts, a measure callback. compute_layout writes each node's box in
// window coordinates; subtrees whose inputs did not change since the last run are not laid out
// again, so one changed text costs its ancestors' path, not the whole tree.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "engine/ui/style.hpp"

namespace engine::ui {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

// What padding and border take of a node's border box on each axis: left + right, top + bottom.
constexpr Vec2 padding_and_border(const Style& s) {
    return {s.padding.left + s.padding.right + s.border.left + s.border.right,
            s.padding.top + s.padding.bottom + s.border.top + s.border.bottom};
}

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();

// The space a leaf may take along one axis: a definite width, or the narrowest (min-content) or
// widest (max-content) size its content allows.
struct AvailableSpace {
    enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0.0f;

    static constexpr AvailableSpace definite(float v) { return {Kind::Definite, v}; }
    static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0.0f}; }
    static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0.0f}; }
    friend constexpr bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

// Measures a leaf's content box. known_width is set when the layout has already fixed the
// content width; otherwise the leaf picks its width within available_width.
using MeasureFn = std::function<Vec2(std::optional<float> known_width, AvailableSpace available_width)>;

// Result of the last compute_layout for one node. Positions are the top-left corner of the
// border box relative to the window, in logical pixels; physical values are scaled.
struct NodeLayout {
    Vec2 position;
    Vec2 size;
    Vec2 physical_position;
    Vec2 physical_size;
    float inverse_scale_factor = 1.0f;
    // Extent of what the node's padding box would show unclipped (at least the padding box).
    Vec2 content_size;
    // The scroll position actually applied, within 0 … content_size - padding box.
    Vec2 scroll_position;
    bool displayed = false;  // false for display none and everything below it
    bool visible = false;    // computed visibility (hidden keeps its space)

    Vec2 center() const { return {position.x + size.x * 0.5f, position.y + size.y * 0.5f}; }
};

class LayoutTree {
public:
    NodeId add_node(const Style& style = {});
    // Removes a node and its whole subtree; ids of removed nodes are reused.
    void remove_node(NodeId node);

    const Style& style(NodeId node) const { return nodes_[node].style; }
    void set_style(NodeId node, const Style& style);

    void add_child(NodeId parent, NodeId child);
    void set_children(NodeId parent, std::vector<NodeId> children);
    const std::vector<NodeId>& children(NodeId node) const { return nodes_[node].children; }
    NodeId parent(NodeId node) const { return nodes_[node].parent; }

    void set_measure(NodeId node, MeasureFn measure);
    // The leaf's content changed (e.g. its text): measure it again at the next layout.
    void mark_dirty(NodeId node);

    // Wanted scroll offset of a scroll container; compute_layout clamps it in place.
    void set_scroll_position(NodeId node, Vec2 position) { nodes_[node].scroll = position; }
    Vec2 scroll_position(NodeId node) const { return nodes_[node].scroll; }

    const NodeLayout& layout(NodeId node) const { return nodes_[node].out; }

private:
    friend class LayoutPass;

    struct CacheKey {
        float known_w;
        float known_h;
        AvailableSpace avail_w;
        AvailableSpace avail_h;
        std::uint8_t flags;
        bool operator==(const CacheKey&) const;
    };
    struct CacheEntry {
        CacheKey key;
        Vec2 size;
    };
    struct Node {
        Style style;
        NodeId parent = kNoNode;
        std::vector<NodeId> children;
        MeasureFn measure;
        Vec2 scroll;
        bool alive = true;

        std::vector<CacheEntry> size_cache;
        std::optional<CacheEntry> layout_cache;
        Vec2 rel_position;  // border box relative to the parent's border box, before scrolling
        Vec2 size;
        Vec2 content_extent;   // scrollable extent from the padding box origin
        Vec2 overflow_extent;  // what the node shows outside itself when it does not clip
        NodeLayout out;
    };

    void invalidate(NodeId node);

    std::vector<Node> nodes_;
    std::vector<NodeId> free_;

    friend void compute_layout(LayoutTree& tree, NodeId root, Vec2 available_size, float scale_factor);
};

// Lays the tree under root out in a window of available_size logical pixels. The root's own
// percentages resolve against available_size.
void compute_layout(LayoutTree& tree, NodeId root, Vec2 available_size, float scale_factor);

}  // namespace engine::ui
