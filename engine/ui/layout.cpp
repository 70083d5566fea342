/*
 * Computes flexbox layout in two stages. LayoutPass::compute recurses through the tree, either
 * probing a node for its size or laying it out for good, which stores sizes, positions relative to
 * the parent and content extents in the nodes. LayoutPass::place then walks down from the root and
 * turns these into window positions, scroll offsets and visibility. Both kinds of compute call are
 * cached per node under the inputs they were given, so the LayoutTree methods that change a node
 * must clear its caches and those of its ancestors through invalidate.
 */
#include "engine/ui/layout.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace engine::ui {

namespace {

// Stands for a missing maximum, so that clamping needs no separate case.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Stands for an unknown size in a cache key. No real size can be mistaken for it, but it has to be
// compared with same.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// Bits of CacheKey::flags: whether the known width and the known height are definite.
constexpr std::uint8_t kDefW = 1;
constexpr std::uint8_t kDefH = 2;

// Percentages are of the basis: 50% of 200 gives 100. Auto and a percentage without a basis both
// give none, so callers treat the latter as auto; where the difference matters they ask the Val
// itself.
std::optional<float> resolve(Val v, std::optional<float> basis) {
    switch (v.unit) {
        case Val::Unit::Px: return v.value;
        case Val::Unit::Percent:
            if (basis) return *basis * v.value / 100.0f;
            return std::nullopt;
        case Val::Unit::Auto: break;
    }
    return std::nullopt;
}

// A node's left, right, top and bottom insets; none where the inset is auto or a percentage of a
// size not known yet.
struct Insets {
    std::optional<float> left, right, top, bottom;

    // How far a node in the flow is drawn from its place: the left inset, else minus the right one;
    // the top inset, else minus the bottom one.
    Vec2 relative_shift() const {
        // Left and top win when both sides are set: left 10 with right 5 shifts by 10, right 5
        // alone by -5.
        return {left ? *left : (right ? -*right : 0.0f), top ? *top : (bottom ? -*bottom : 0.0f)};
    }
};

// Left and right against the containing block's width, top and bottom against its height.
Insets resolve_insets(const Style& s, std::optional<float> width, std::optional<float> height) {
    return {resolve(s.left, width), resolve(s.right, width), resolve(s.top, height), resolve(s.bottom, height)};
}

// min wins over max, as in CSS.
float clamp_size(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

// NaN differs from itself, so with a plain == a key holding an unknown size would not match even
// its own copy, and the cache would miss.
bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Only a definite space has a number to reduce; min-content and max-content pass through. 100 less
// 30 leaves 70, and 20 less 30 leaves 0.
AvailableSpace shrink_space(AvailableSpace a, float by) {
    if (a.kind != AvailableSpace::Kind::Definite) return a;
    return AvailableSpace::definite(std::max(0.0f, a.value - by));
}

// The child's own align-self, or the parent's align-items when that is auto. The result is not
// Auto, so later code need not handle it.
AlignSelf resolved_align(const Style& parent, const Style& child) {
    if (child.align_self != AlignSelf::Auto) return child.align_self;
    switch (parent.align_items) {
        case AlignItems::Stretch: return AlignSelf::Stretch;
        case AlignItems::Center: return AlignSelf::Center;
        case AlignItems::Start: return AlignSelf::Start;
        case AlignItems::FlexStart: return AlignSelf::FlexStart;
        case AlignItems::End: return AlignSelf::End;
    }
    return AlignSelf::Stretch;
}

// Free space may be negative when the item is too large: with -20, End starts it 20 before the
// line and Center 10 before, spilling equally on both sides. Stretch gives 0, so a stretched item
// held back by its maximum sits at the start.
float align_offset(AlignSelf a, float free) {
    switch (a) {
        case AlignSelf::End: return free;
        case AlignSelf::Center: return free * 0.5f;
        default: return 0.0f;
    }
}

}  // namespace

// The flags belong to the key because the same sizes can give different results: percentage
// heights inside resolve against a definite height but not against one that came from content.
bool LayoutTree::CacheKey::operator==(const CacheKey& o) const {
    return same(known_w, o.known_w) && same(known_h, o.known_h) && avail_w == o.avail_w && avail_h == o.avail_h &&
           flags == o.flags;
}

// Ids are indices into nodes_, and the slot freed last is used first. Growing nodes_ may move its
// elements, so a Node reference must not be held across this call; an id may.
NodeId LayoutTree::add_node(const Style& style) {
    NodeId id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
        nodes_[id] = Node{};
    } else {
        id = static_cast<NodeId>(nodes_.size());
        nodes_.emplace_back();
    }
    nodes_[id].style = style;
    return id;
}

// Removes the node with its whole subtree. The ids go back to add_node, so an id kept by a caller
// can later name a different node.
void LayoutTree::remove_node(NodeId node) {
    // The parent is detached and invalidated first, while the node still knows its parent; the
    // reset below forgets it.
    if (NodeId p = nodes_[node].parent; p != kNoNode) {
        auto& siblings = nodes_[p].children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
        invalidate(p);
    }
    std::vector<NodeId> stack{node};
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        // The children have to be read before the node is overwritten on the next line, or the
        // subtree would be lost without being freed.
        for (NodeId c : nodes_[n].children) stack.push_back(c);
        nodes_[n] = Node{};
        nodes_[n].alive = false;
        free_.push_back(n);
    }
}

void LayoutTree::set_style(NodeId node, const Style& style) {
    // Setting an equal style keeps the caches, so styles may be written repeatedly at the cost of
    // a comparison.
    if (nodes_[node].style == style) return;
    nodes_[node].style = style;
    invalidate(node);
}

// Appends the child, taking it away from its previous parent. If that is the same parent, the
// child moves to the end. The child's own caches stay, because they depend on its inputs and
// subtree and not on where it hangs.
void LayoutTree::add_child(NodeId parent, NodeId child) {
    if (NodeId old = nodes_[child].parent; old != kNoNode) {
        auto& siblings = nodes_[old].children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
        invalidate(old);
    }
    nodes_[parent].children.push_back(child);
    nodes_[child].parent = parent;
    invalidate(parent);
}

// Replaces the whole list. Children left out of the new one lose their parent but stay alive with
// their subtrees until remove_node is called on them.
void LayoutTree::set_children(NodeId parent, std::vector<NodeId> children) {
    if (nodes_[parent].children == children) return;
    // Clears the old links before setting the new ones, so that children dropped from the list do
    // not keep pointing here. The loop below links the ones that remain again.
    for (NodeId c : nodes_[parent].children) nodes_[c].parent = kNoNode;
    for (NodeId c : children) {
        if (NodeId old = nodes_[c].parent; old != kNoNode && old != parent) {
            auto& siblings = nodes_[old].children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), c), siblings.end());
            invalidate(old);
        }
        nodes_[c].parent = parent;
    }
    nodes_[parent].children = std::move(children);
    invalidate(parent);
}

// Invalidates on each call, as there is no comparison here like the one in set_style.
void LayoutTree::set_measure(NodeId node, MeasureFn measure) {
    nodes_[node].measure = std::move(measure);
    invalidate(node);
}

// For a change the tree cannot notice itself, such as a measure function that would now return
// another size.
void LayoutTree::mark_dirty(NodeId node) { invalidate(node); }

void LayoutTree::invalidate(NodeId node) {
    // Ancestors cached sizes that depended on this node; clearing stops at the first ancestor
    // already cleared, since its own ancestors were cleared with it.
    for (NodeId n = node; n != kNoNode; n = nodes_[n].parent) {
        Node& x = nodes_[n];
        // The starting node is exempt from the test. A node with display none has empty caches
        // because layout skips it, yet its parent may have cached a size without it; when the node
        // becomes displayed, that parent still has to be cleared.
        if (n != node && x.size_cache.empty() && !x.layout_cache) break;
        x.size_cache.clear();
        x.layout_cache.reset();
    }
}

// One layout run over a tree. Results go into the nodes; the pass itself holds only scratch
// storage, shared by the recursive calls.
class LayoutPass {
public:
    explicit LayoutPass(LayoutTree& tree) : t_(tree) {}

    // One question put to a node. Known sizes are border-box sizes that the node must take; an
    // unset one is to be found within the available space. The def flags say whether a known size
    // is definite. Of the two, def_h alone changes how a flex container lays out, since a known
    // width serves as a percentage basis either way.
    struct Input {
        std::optional<float> known_w;
        std::optional<float> known_h;
        bool def_w = false;
        bool def_h = false;
        AvailableSpace avail_w;
        AvailableSpace avail_h;
    };

    // Gives the border-box size for these inputs. Without perform it is a probe that leaves sizes
    // and positions in the subtree alone; with perform it lays the subtree out. The node's own
    // rel_position is written by its caller, which knows where it goes.
    Vec2 compute(NodeId id, const Input& in, bool perform) {
        // This reference stays good through the recursion because a pass adds no nodes.
        LayoutTree::Node& n = t_.nodes_[id];
        LayoutTree::CacheKey key{in.known_w.value_or(kNone), in.known_h.value_or(kNone), in.avail_w, in.avail_h,
                                 static_cast<std::uint8_t>((in.def_w ? kDefW : 0) | (in.def_h ? kDefH : 0))};
        // A finished layout answers both kinds of call. With perform the whole subtree is skipped,
        // as the sizes and positions stored by the earlier run still hold.
        if (n.layout_cache && n.layout_cache->key == key) return n.layout_cache->size;
        // Probe results cannot answer a perform call: they know the size but have positioned no
        // children.
        if (!perform) {
            for (const auto& e : n.size_cache)
                if (e.key == key) return e.size;
        }
        // The measure function counts only while the node has no children; otherwise the node is a
        // flex container.
        Vec2 size = n.measure && n.children.empty() ? compute_leaf(id, in, perform) : compute_flex(id, in, perform);
        if (perform) {
            n.size = size;
            n.layout_cache = LayoutTree::CacheEntry{key, size};
        } else {
            // New entries go to the back, so the first is the oldest. The limit keeps the search
            // above short when a node is probed with many different inputs.
            if (n.size_cache.size() >= 8) n.size_cache.erase(n.size_cache.begin());
            n.size_cache.push_back({key, size});
        }
        return size;
    }

private:
    // Sizes a node by its measure function, which works on content sizes, while the inputs and the
    // result are border-box sizes.
    Vec2 compute_leaf(NodeId id, const Input& in, bool perform) {
        LayoutTree::Node& n = t_.nodes_[id];
        const Style& s = n.style;
        const Vec2 padding_border = padding_and_border(s);
        Vec2 result;
        // With both sizes given there is nothing to ask, which saves the measurement.
        if (in.known_w && in.known_h) {
            result = {*in.known_w, *in.known_h};
        } else {
            std::optional<float> content_w;
            // The content width is what padding and border leave. A known width of 120 with 20 of
            // them asks for content 100 wide; a measured height of 30 with 10 of them then gives a
            // box 40 high.
            if (in.known_w) content_w = std::max(0.0f, *in.known_w - padding_border.x);
            Vec2 m = n.measure(content_w, shrink_space(in.avail_w, padding_border.x));
            result = {in.known_w.value_or(m.x + padding_border.x), in.known_h.value_or(m.y + padding_border.y)};
        }
        if (perform) {
            // The extent is the padding box itself, so a leaf has no scroll range even if its
            // measured content is larger.
            n.content_extent = {result.x - s.border.left - s.border.right, result.y - s.border.top - s.border.bottom};
            n.overflow_extent = result;
        }
        return result;
    }

    // A flex container's side of the layout: its content box and the space its items see. Main
    // and cross are the container's axes, mapped onto width and height by its direction.
    struct FlexContainer {
        NodeId id;
        const Style* style;
        bool row;
        float padding_and_border_left, padding_and_border_right, padding_and_border_top, padding_and_border_bottom;
        float padding_and_border_width, padding_and_border_height;
        // Content-box sizes, unset while unknown. compute_flex fills in the missing ones, and both
        // are set by the time items are placed.
        std::optional<float> inner_width, inner_height;
        // What the items' percentages resolve against: the width once known, the height only when
        // it is definite (an auto height waits for its content).
        std::optional<float> percent_basis_width, percent_basis_height;
        bool main_definite, cross_definite;
        AvailableSpace available_main, available_cross;
        float gap;

        // Returns a reference because compute_flex assigns through it: for a row this sets
        // inner_width, for a column inner_height.
        std::optional<float>& inner_main() { return row ? inner_width : inner_height; }
        std::optional<float>& inner_cross() { return row ? inner_height : inner_width; }
        std::optional<float> percent_basis_main() const { return row ? percent_basis_width : percent_basis_height; }
        std::optional<float> percent_basis_cross() const { return row ? percent_basis_height : percent_basis_width; }
    };

    // A child in the flow while its container is being laid out. Sizes are border-box sizes with
    // margins kept apart, and main and cross are the container's axes, not those of the child's
    // own flex direction.
    struct Item {
        NodeId id;
        float margin_main_start, margin_main_end, margin_cross_start, margin_cross_end;
        // Unset when the style is auto or a percentage whose basis is unknown.
        std::optional<float> style_main_size, style_cross_size;
        float min_main_size, max_main_size, min_cross_size, max_cross_size;
        float padding_and_border_main;
        // The base size is the starting point, the hypothetical size is the base held to min and
        // max, and the target is what growing or shrinking makes of it.
        float flex_base_size, hypothetical_main_size, target_main_size, cross_size;
        bool frozen, cross_size_definite;
        // The automatic minimum costs a measurement; it is taken only once it can matter.
        bool automatic_minimum_pending;
        bool stretches;
        // Tells intrinsic_row_width that the base size already is the max-content size, which
        // saves a second measurement.
        bool flex_base_from_max_content;
        // The cross size the item has whatever its main size, where it is known before the line is.
        std::optional<float> known_cross_size;
        bool known_cross_size_definite;
        AvailableSpace available_cross;
        AlignSelf align;
        float margins_main() const { return margin_main_start + margin_main_end; }
        float margins_cross() const { return margin_cross_start + margin_cross_end; }
        float outer_target() const { return target_main_size + margin_main_start + margin_main_end; }
    };

    // Probes and real layouts share all the steps up to the container's size, so both arrive at
    // the same one. The main axis is settled before the cross axis because an item's cross size
    // may depend on its main size, as the height of wrapped text does on its width.
    Vec2 compute_flex(NodeId id, const Input& in, bool perform) {
        FlexContainer container = determine_available_space(id, in);

        // Item lists are reused per nesting depth: a layout pass allocates them once, not per node.
        if (item_pool_.size() <= depth_) item_pool_.emplace_back();
        // The depth has to be raised before any item is measured. A nested container would
        // otherwise pick this same list and clear it while it is in use.
        std::vector<Item>& items = item_pool_[depth_];
        items.clear();
        // Lowers the depth again on each way out: the early return of a probe, the normal end, or
        // an exception.
        struct DepthGuard {
            std::size_t& d;
            explicit DepthGuard(std::size_t& depth) : d(depth) { ++d; }
            ~DepthGuard() { --d; }
        } depth_guard(depth_);

        compute_flex_basis_for_items(container, items);
        // Three items with a gap of 10 have 20 in gaps. The empty case is apart because size() - 1
        // would wrap around.
        const float total_gaps = items.empty() ? 0.0f : container.gap * static_cast<float>(items.size() - 1);
        if (!container.inner_main())
            container.inner_main() = determine_container_main_size(container, items, total_gaps);
        resolve_flexible_lengths(container, items, *container.inner_main(), total_gaps);
        determine_hypothetical_cross_sizes(container, items);
        if (!container.inner_cross()) container.inner_cross() = determine_line_cross_size(items);

        // A known size is returned as given, whatever the content needs. The node's own min and
        // max are not applied here; that is left to the caller, which knows what their percentages
        // refer to.
        const Vec2 size{in.known_w.value_or(*container.inner_width + container.padding_and_border_width),
                        in.known_h.value_or(*container.inner_height + container.padding_and_border_height)};
        if (!perform) return size;

        // The order matters: compute_extents reads the sizes and positions that the two calls
        // before it store in the children.
        align_and_lay_out_items(container, items, total_gaps);
        layout_absolute_children(id, size, *container.inner_width, *container.inner_height);
        compute_extents(id, size);
        return size;
    }

    FlexContainer determine_available_space(NodeId id, const Input& in) {
        const LayoutTree::Node& node = t_.nodes_[id];
        const Style& s = node.style;
        FlexContainer c{};
        c.id = id;
        c.style = &s;
        c.row = s.flex_direction == FlexDirection::Row;
        c.padding_and_border_left = s.padding.left + s.border.left;
        c.padding_and_border_right = s.padding.right + s.border.right;
        c.padding_and_border_top = s.padding.top + s.border.top;
        c.padding_and_border_bottom = s.padding.bottom + s.border.bottom;
        c.padding_and_border_width = c.padding_and_border_left + c.padding_and_border_right;
        c.padding_and_border_height = c.padding_and_border_top + c.padding_and_border_bottom;

        // Padding and border wider than the known size leave an inner width of 0, not a negative
        // one.
        if (in.known_w) c.inner_width = std::max(0.0f, *in.known_w - c.padding_and_border_width);
        if (in.known_h) c.inner_height = std::max(0.0f, *in.known_h - c.padding_and_border_height);
        // A column of unknown width settles its width first, from its items' widths, as a block
        // does: its items' heights depend on the width they are stretched to.
        if (!c.row && !c.inner_width)
            c.inner_width = intrinsic_column_width(node, in, c.padding_and_border_width, c.padding_and_border_height);
        c.percent_basis_width = c.inner_width;
        // A known height is not enough: one that came from content must not become a basis for
        // percentages, or the content would depend on itself.
        if (in.def_h && c.inner_height) c.percent_basis_height.emplace(*c.inner_height);

        // Items see the inner size where it is known, else what the container was offered less its
        // padding and border.
        const AvailableSpace items_width = c.inner_width ? AvailableSpace::definite(*c.inner_width)
                                                         : shrink_space(in.avail_w, c.padding_and_border_width);
        const AvailableSpace items_height = c.inner_height ? AvailableSpace::definite(*c.inner_height)
                                                           : shrink_space(in.avail_h, c.padding_and_border_height);
        // For a column the width is always known here, having been settled above, so its cross
        // axis counts as definite.
        c.main_definite = c.row ? c.percent_basis_width.has_value() : c.percent_basis_height.has_value();
        c.cross_definite = c.row ? c.percent_basis_height.has_value() : c.percent_basis_width.has_value();
        c.available_main = c.row ? items_width : items_height;
        c.available_cross = c.row ? items_height : items_width;
        // Items of a row are separated by the column gap, items of a column by the row gap.
        c.gap = c.row ? s.column_gap : s.row_gap;
        return c;
    }

    // Asks an item for its border-box size; gives {main, cross}.
    std::pair<float, float> measure_item(const FlexContainer& c, NodeId item, std::optional<float> known_main,
                                         std::optional<float> known_cross, bool main_definite, bool cross_definite,
                                         AvailableSpace available_main, AvailableSpace available_cross) {
        // Turns main and cross into width and height for the query, and the answer back again, so
        // that callers need not look at the direction.
        Input q;
        q.known_w = c.row ? known_main : known_cross;
        q.known_h = c.row ? known_cross : known_main;
        q.def_w = c.row ? main_definite : cross_definite;
        q.def_h = c.row ? cross_definite : main_definite;
        q.avail_w = c.row ? available_main : available_cross;
        q.avail_h = c.row ? available_cross : available_main;
        // Always a probe, so measuring an item repeatedly with other spaces disturbs no stored
        // position.
        Vec2 r = compute(item, q, false);
        return c.row ? std::pair{r.x, r.y} : std::pair{r.y, r.x};
    }

    // The item's main size laid out from its content alone, in the given space.
    float content_main_size(const FlexContainer& c, const Item& it, AvailableSpace space) {
        // The main size is left open and the style's own ignored. The cross size is passed on
        // where known, because the content's main size may depend on it.
        return measure_item(c, it.id, std::nullopt, it.known_cross_size, false, it.known_cross_size_definite, space,
                            it.available_cross)
            .first;
    }

    // Measures at most once per item, as the flag is dropped first. The min-content size is capped
    // by the item's own size and maximum, then raised to its padding and border: content of 80
    // with a size of 50 gives 50, and with a maximum of 40 gives 40.
    void resolve_automatic_minimum(const FlexContainer& c, Item& it) {
        if (!it.automatic_minimum_pending) return;
        it.automatic_minimum_pending = false;
        float minimum = content_main_size(c, it, AvailableSpace::min_content());
        if (it.style_main_size) minimum = std::min(minimum, *it.style_main_size);
        minimum = std::min(minimum, it.max_main_size);
        it.min_main_size = std::max(minimum, it.padding_and_border_main);
    }

    void compute_flex_basis_for_items(const FlexContainer& c, std::vector<Item>& items) {
        for (NodeId child : t_.nodes_[c.id].children) {
            const Style& cs = t_.nodes_[child].style;
            // Absolute children are left to layout_absolute_children. Nodes with display none take
            // no space and no gap.
            if (cs.display == Display::None || cs.position_type == PositionType::Absolute) continue;
            items.push_back(flex_item(c, child));
        }
    }

    // The item's sizes from its style, its flex base size and its hypothetical main size.
    Item flex_item(const FlexContainer& c, NodeId child) {
        const Style& cs = t_.nodes_[child].style;
        const bool row = c.row;
        Item it{};
        it.id = child;
        const Vec2 padding_border = padding_and_border(cs);
        const float padding_and_border_width = padding_border.x, padding_and_border_height = padding_border.y;
        it.padding_and_border_main = row ? padding_and_border_width : padding_and_border_height;
        const float padding_and_border_cross = row ? padding_and_border_height : padding_and_border_width;
        it.margin_main_start = row ? cs.margin.left : cs.margin.top;
        it.margin_main_end = row ? cs.margin.right : cs.margin.bottom;
        it.margin_cross_start = row ? cs.margin.top : cs.margin.left;
        it.margin_cross_end = row ? cs.margin.bottom : cs.margin.right;
        const std::optional<float> basis_main = c.percent_basis_main();
        const std::optional<float> basis_cross = c.percent_basis_cross();
        it.style_main_size = resolve(row ? cs.width : cs.height, basis_main);
        it.style_cross_size = resolve(row ? cs.height : cs.width, basis_cross);
        const std::optional<float> style_min_main = resolve(row ? cs.min_width : cs.min_height, basis_main);
        // The maximum is raised to the padding and border, since the border box cannot be smaller
        // than those.
        it.max_main_size = std::max(resolve(row ? cs.max_width : cs.max_height, basis_main).value_or(kInf),
                                    it.padding_and_border_main);
        it.min_cross_size =
            std::max(resolve(row ? cs.min_height : cs.min_width, basis_cross).value_or(0.0f), padding_and_border_cross);
        it.max_cross_size = resolve(row ? cs.max_height : cs.max_width, basis_cross).value_or(kInf);
        // Only the floor is applied here. The style's min and max come in with the hypothetical
        // size, so that the base size stays unclamped as the flexing needs it.
        if (it.style_main_size) it.style_main_size = clamp_size(*it.style_main_size, it.padding_and_border_main, kInf);
        it.align = resolved_align(*c.style, cs);
        // Only an auto cross size stretches: a percentage of an indefinite size stays content-sized.
        it.stretches = it.align == AlignSelf::Stretch && (row ? cs.height : cs.width).is_auto();

        const std::optional<float> inner_cross = row ? c.inner_height : c.inner_width;
        // A cross size that is already known is passed to the measurements of the main size below.
        // A stretched item takes the container's less its margins: 100 with margins of 5 and 5
        // gives 90.
        if (it.style_cross_size) {
            it.known_cross_size = clamp_size(*it.style_cross_size, it.min_cross_size, it.max_cross_size);
            it.known_cross_size_definite = true;
        } else if (it.stretches && inner_cross) {
            it.known_cross_size = clamp_size(*inner_cross - it.margin_cross_start - it.margin_cross_end,
                                             it.min_cross_size, it.max_cross_size);
            it.known_cross_size_definite = c.cross_definite;
        }
        it.available_cross = shrink_space(c.available_cross, it.margins_cross());

        // flex-basis comes first, then the style's main size, then the content.
        const std::optional<float> flex_basis = resolve(cs.flex_basis, basis_main);
        if (flex_basis) {
            it.flex_base_size = std::max(*flex_basis, it.padding_and_border_main);
        } else if (it.style_main_size) {
            it.flex_base_size = *it.style_main_size;
        } else {
            // A container asked for its min-content size measures its items the same way; in any
            // other space an item starts from its max-content size.
            const AvailableSpace content_space = c.available_main.kind == AvailableSpace::Kind::MinContent
                                                     ? AvailableSpace::min_content()
                                                     : AvailableSpace::max_content();
            it.flex_base_size = content_main_size(c, it, content_space);
            it.flex_base_from_max_content = content_space.kind == AvailableSpace::Kind::MaxContent;
        }

        // The automatic minimum: an item that shows its overflow does not shrink below its
        // content; one that clips or scrolls may shrink to nothing. Clipping or scrolling on
        // either axis counts, as a browser makes such a box a scroll container on both.
        const bool clips = cs.overflow.x != OverflowAxis::Visible || cs.overflow.y != OverflowAxis::Visible;
        if (style_min_main) {
            it.min_main_size = std::max(*style_min_main, it.padding_and_border_main);
        } else if (clips) {
            it.min_main_size = it.padding_and_border_main;
        } else {
            // The content minimum never exceeds a base size taken from the content or from the
            // item's own size, so there it only matters when the line shrinks.
            it.automatic_minimum_pending = true;
            it.min_main_size = it.padding_and_border_main;
            // An explicit basis may be smaller than the content, so here the minimum matters at
            // once: a basis of 0 with a content minimum of 60 must give a hypothetical size of 60,
            // not 0.
            if (flex_basis) resolve_automatic_minimum(c, it);
        }
        it.hypothetical_main_size = clamp_size(it.flex_base_size, it.min_main_size, it.max_main_size);
        // The target is valid from the start, because resolve_flexible_lengths returns early when
        // there is no space to share out.
        it.target_main_size = it.hypothetical_main_size;
        return it;
    }

    // The inner main size of a container whose main size is not known: its items' sum.
    float determine_container_main_size(const FlexContainer& c, std::vector<Item>& items, float total_gaps) {
        float sum = total_gaps;
        if (c.row) {
            sum = intrinsic_row_width(c, items, total_gaps);
        } else {
            for (const Item& it : items) sum += it.hypothetical_main_size + it.margin_main_start + it.margin_main_end;
        }
        // Negative margins can bring the sum below zero.
        return std::max(0.0f, sum);
    }

    // Between the sums of the min-content and max-content contributions of the items. A
    // contribution is the item's own width or its content, held to its flex base size where it
    // may not grow (at most) or not shrink (at least), then to its min and max.
    float intrinsic_row_width(const FlexContainer& c, std::vector<Item>& items, float total_gaps) {
        const AvailableSpace available = c.available_main;
        const bool need_min = available.kind != AvailableSpace::Kind::MaxContent;
        float sum_min = total_gaps, sum_max = total_gaps;
        for (Item& it : items) {
            // The contributions below are clamped to min_main_size, so a pending minimum has to be
            // measured first.
            resolve_automatic_minimum(c, it);
            const Style& cs = t_.nodes_[it.id].style;
            // With a base of 100, content of 120 counts as 100 if the item may not grow, and
            // content of 60 counts as 100 if it may not shrink.
            auto contribution = [&](float v) {
                if (cs.flex_grow == 0.0f) v = std::min(v, it.flex_base_size);
                if (cs.flex_shrink == 0.0f) v = std::max(v, it.flex_base_size);
                return clamp_size(v, it.min_main_size, it.max_main_size);
            };
            const float margins = it.margin_main_start + it.margin_main_end;
            float max_contribution = 0.0f, min_contribution = 0.0f;
            if (it.style_main_size) {
                max_contribution = min_contribution = contribution(*it.style_main_size);
            } else {
                max_contribution = contribution(it.flex_base_from_max_content
                                                    ? it.flex_base_size
                                                    : content_main_size(c, it, AvailableSpace::max_content()));
                if (need_min) min_contribution = contribution(content_main_size(c, it, AvailableSpace::min_content()));
            }
            sum_min += min_contribution + margins;
            sum_max += max_contribution + margins;
        }
        if (available.kind == AvailableSpace::Kind::MaxContent) return sum_max;
        if (available.kind == AvailableSpace::Kind::MinContent) return sum_min;
        // Takes the available width within those two sums. With 80 and 300, a space of 200 gives
        // 200, one of 50 gives 80 and one of 500 gives 300.
        return std::min(sum_max, std::max(sum_min, available.value));
    }

    // The inner width of a column is that of its widest item with margins. Percentages of the
    // children are resolved without a basis and so act as auto, because the width they refer to is
    // the one being computed.
    float intrinsic_column_width(const LayoutTree::Node& node, const Input& in, float padding_and_border_width,
                                 float padding_and_border_height) {
        const bool need_min = in.avail_w.kind != AvailableSpace::Kind::MaxContent;
        float widest_min = 0.0f, widest_max = 0.0f;
        for (NodeId c : node.children) {
            const Style& cs = t_.nodes_[c].style;
            if (cs.display == Display::None || cs.position_type == PositionType::Absolute) continue;
            const float child_padding_and_border = padding_and_border(cs).x;
            const float lo = std::max(resolve(cs.min_width, std::nullopt).value_or(0.0f), child_padding_and_border);
            const float hi = resolve(cs.max_width, std::nullopt).value_or(kInf);
            const float margins = cs.margin.left + cs.margin.right;
            float min_width = 0.0f, max_width = 0.0f;
            if (const std::optional<float> w = resolve(cs.width, std::nullopt)) {
                min_width = max_width = clamp_size(*w, lo, hi);
            } else {
                Input q;
                q.avail_h = shrink_space(in.avail_h, padding_and_border_height);
                q.avail_w = AvailableSpace::max_content();
                max_width = clamp_size(compute(c, q, false).x, lo, hi);
                // The second measurement is skipped when the container is asked for its
                // max-content width, which does not use it.
                if (need_min) {
                    q.avail_w = AvailableSpace::min_content();
                    min_width = clamp_size(compute(c, q, false).x, lo, hi);
                }
            }
            widest_min = std::max(widest_min, min_width + margins);
            widest_max = std::max(widest_max, max_width + margins);
        }
        switch (in.avail_w.kind) {
            case AvailableSpace::Kind::MaxContent: return widest_max;
            case AvailableSpace::Kind::MinContent: return widest_min;
            case AvailableSpace::Kind::Definite: break;
        }
        // Shrinks to fit as intrinsic_row_width does. The space here is still that of the border
        // box, so padding and border come off now; for a row that has already been done.
        return std::min(widest_max, std::max(widest_min, in.avail_w.value - padding_and_border_width));
    }

    // Grows or shrinks the items' target main sizes to fill the line, freezing each item that its
    // min or max stops.
    void resolve_flexible_lengths(const FlexContainer& c, std::vector<Item>& items, float inner_main,
                                  float total_gaps) {
        // The hypothetical sizes decide once for the whole line whether it grows or shrinks; the
        // later rounds keep that direction.
        float used = total_gaps;
        for (const Item& it : items) used += it.hypothetical_main_size + it.margin_main_start + it.margin_main_end;
        const float free_after_hypothetical_sizes = inner_main - used;
        // The line fits exactly, and the targets already equal the hypothetical sizes.
        if (free_after_hypothetical_sizes == 0.0f) return;
        const bool growing = free_after_hypothetical_sizes > 0.0f;
        // The automatic minimums can hold items back only when shrinking. Items that do not shrink
        // are passed over, which saves measuring them.
        if (!growing)
            for (Item& it : items)
                if (t_.nodes_[it.id].style.flex_shrink != 0.0f) resolve_automatic_minimum(c, it);
        for (Item& it : items) {
            const Style& cs = t_.nodes_[it.id].style;
            const float factor = growing ? cs.flex_grow : cs.flex_shrink;
            // Frozen from the start are items that do not flex and items whose clamp already went
            // against the direction: when growing, a base of 100 held to 80 by a maximum stays at
            // 80.
            it.frozen = factor == 0.0f || (growing ? it.flex_base_size > it.hypothetical_main_size
                                                   : it.flex_base_size < it.hypothetical_main_size);
            it.target_main_size = it.hypothetical_main_size;
        }
        // Frozen items count with their final size and the others with their base size, from which
        // each round starts afresh.
        auto remaining_free_space = [&] {
            float r = inner_main - total_gaps;
            for (const Item& it : items)
                r -= (it.frozen ? it.target_main_size : it.flex_base_size) + it.margin_main_start + it.margin_main_end;
            return r;
        };
        const float initial_free_space = remaining_free_space();
        // Each round freezes at least one item: with no net violation all of them, otherwise at
        // least one that was clamped in the direction of the sum. So the loop ends after at most
        // as many rounds as there are items.
        for (;;) {
            bool any_unfrozen = false;
            for (const Item& it : items) any_unfrozen = any_unfrozen || !it.frozen;
            if (!any_unfrozen) break;
            float remaining = remaining_free_space();
            float sum_factors = 0.0f;
            for (const Item& it : items) {
                if (it.frozen) continue;
                const Style& cs = t_.nodes_[it.id].style;
                sum_factors += growing ? cs.flex_grow : cs.flex_shrink;
            }
            // Factors adding up to less than 1 share out only that part of the space: a lone item
            // with a grow of 0.5 and 100 free takes 50.
            if (sum_factors < 1.0f && std::fabs(initial_free_space * sum_factors) < std::fabs(remaining))
                remaining = initial_free_space * sum_factors;

            if (growing) {
                // Growing ignores the base sizes: factors 1 and 3 split 100 into 25 and 75.
                for (Item& it : items) {
                    if (it.frozen) continue;
                    const float grow = t_.nodes_[it.id].style.flex_grow;
                    it.target_main_size =
                        it.flex_base_size + (sum_factors > 0.0f ? remaining * grow / sum_factors : 0.0f);
                }
            } else {
                // Shrinking is weighted by the base size: a wide item gives up more than a narrow one.
                float sum_scaled = 0.0f;
                for (const Item& it : items)
                    if (!it.frozen)
                        sum_scaled +=
                            t_.nodes_[it.id].style.flex_shrink * (it.flex_base_size - it.padding_and_border_main);
                // The remaining space is negative here. Bases of 300 and 100 with equal factors
                // and no padding share -100 as -75 and -25, giving 225 and 75. Padding and border
                // are left out of the weight because they cannot shrink.
                for (Item& it : items) {
                    if (it.frozen) continue;
                    const float scaled =
                        t_.nodes_[it.id].style.flex_shrink * (it.flex_base_size - it.padding_and_border_main);
                    it.target_main_size =
                        it.flex_base_size + (sum_scaled > 0.0f ? remaining * scaled / sum_scaled : 0.0f);
                }
            }
            float total_violation = 0.0f;
            // One list serves all nesting depths, since nothing between filling it and reading it
            // below calls compute.
            violation_.assign(items.size(), 0.0f);
            std::vector<float>& violation = violation_;
            for (std::size_t i = 0; i < items.size(); ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                const float clamped = clamp_size(it.target_main_size, it.min_main_size, it.max_main_size);
                // Positive where a minimum raised the item, negative where a maximum cut it.
                violation[i] = clamped - it.target_main_size;
                total_violation += violation[i];
                it.target_main_size = clamped;
            }
            for (std::size_t i = 0; i < items.size(); ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                // Freezes the side that prevails and shares out again. Two items of base 100 in a
                // line of 100 aim for 50 each; if one has a minimum of 80 it freezes there with a
                // violation of 30, and in the next round the other goes down to 20.
                if (total_violation == 0.0f || (total_violation > 0.0f && violation[i] > 0.0f) ||
                    (total_violation < 0.0f && violation[i] < 0.0f))
                    it.frozen = true;
            }
        }
    }

    // Each item's cross size for its target main size: its own, the line's when it stretches in a
    // container of known cross size, or its content's.
    void determine_hypothetical_cross_sizes(FlexContainer& c, std::vector<Item>& items) {
        const std::optional<float> inner_cross = c.inner_cross();
        for (Item& it : items) {
            if (it.style_cross_size) {
                it.cross_size = clamp_size(*it.style_cross_size, it.min_cross_size, it.max_cross_size);
                it.cross_size_definite = true;
            } else if (it.stretches && inner_cross) {
                it.cross_size = clamp_size(*inner_cross - it.margin_cross_start - it.margin_cross_end,
                                           it.min_cross_size, it.max_cross_size);
                it.cross_size_definite = true;
            } else {
                // Measured at the target main size, not the base size, so that text which was
                // shrunk is wrapped at its final width.
                const AvailableSpace available_cross = shrink_space(c.available_cross, it.margins_cross());
                it.cross_size = clamp_size(
                    measure_item(c, it.id, it.target_main_size, std::nullopt, it.style_main_size || c.main_definite,
                                 false, AvailableSpace::definite(it.target_main_size), available_cross)
                        .second,
                    it.min_cross_size, it.max_cross_size);
                // A size taken from the content is not definite, so percentage heights inside the
                // item do not resolve against it.
                it.cross_size_definite = false;
            }
        }
    }

    // A container of unknown cross size takes its tallest item's; the stretching items then take
    // the line's.
    float determine_line_cross_size(std::vector<Item>& items) {
        // Reached by rows alone, because a column's width is settled in determine_available_space.
        float line = 0.0f;
        for (const Item& it : items) line = std::max(line, it.cross_size + it.margin_cross_start + it.margin_cross_end);
        // Margins count in the line's size: items 40 and 70 high without margins make a line of
        // 70, and the first, if it stretches, grows to 70. The content is laid out for the new
        // size later, in align_and_lay_out_items.
        for (Item& it : items) {
            if (it.stretches) {
                it.cross_size = clamp_size(line - it.margin_cross_start - it.margin_cross_end, it.min_cross_size,
                                           it.max_cross_size);
                // A stretched size counts as definite, so percentages inside the item may now use
                // it.
                it.cross_size_definite = true;
            }
        }
        return line;
    }

    struct MainAxisSpacing {
        float offset;   // before the first item
        float between;  // between two items, the gap included
    };

    // Justify-content over the free space left on the line.
    MainAxisSpacing distribute_main_axis_free_space(const FlexContainer& c, const std::vector<Item>& items,
                                                    float inner_main, float total_gaps) {
        float used = total_gaps;
        for (const Item& it : items) used += it.outer_target();
        // Negative when the items overflow. End and Center then start before the content box,
        // while SpaceBetween falls back to the start.
        const float free = inner_main - used;
        MainAxisSpacing spacing{0.0f, c.gap};
        switch (c.style->justify_content) {
            case JustifyContent::Start:
            case JustifyContent::FlexStart: break;
            case JustifyContent::End: spacing.offset = free; break;
            case JustifyContent::Center: spacing.offset = free * 0.5f; break;
            case JustifyContent::SpaceBetween:
                // Three items with 60 free and a gap of 10 are set 40 apart. The gaps are already
                // in the used space, so they are not handed out twice.
                if (items.size() > 1 && free > 0.0f) spacing.between += free / static_cast<float>(items.size() - 1);
                break;
        }
        return spacing;
    }

    // Places each item along the main axis, aligns it on the cross axis, and lays it out at its
    // final size.
    void align_and_lay_out_items(FlexContainer& c, const std::vector<Item>& items, float total_gaps) {
        const float inner_cross = *c.inner_cross();
        // A copy whose offset serves as the cursor along the main axis in the loop below.
        MainAxisSpacing spacing = distribute_main_axis_free_space(c, items, *c.inner_main(), total_gaps);
        const float main_start = c.row ? c.padding_and_border_left : c.padding_and_border_top;
        const float cross_start = c.row ? c.padding_and_border_top : c.padding_and_border_left;
        for (const Item& it : items) {
            LayoutTree::Node& item_node = t_.nodes_[it.id];
            const Style& cs = item_node.style;
            const float main_position = main_start + spacing.offset + it.margin_main_start;
            const float cross_free = inner_cross - it.cross_size - it.margin_cross_start - it.margin_cross_end;
            const float cross_position = cross_start + it.margin_cross_start + align_offset(it.align, cross_free);
            // Advances by the place in the flow, before the relative shift is added, so shifting
            // one item does not move those after it.
            spacing.offset += it.outer_target() + spacing.between;

            Input q;
            const bool main_definite = it.style_main_size.has_value() || c.main_definite;
            q.known_w = c.row ? it.target_main_size : it.cross_size;
            q.known_h = c.row ? it.cross_size : it.target_main_size;
            q.def_w = c.row ? main_definite : it.cross_size_definite;
            q.def_h = c.row ? it.cross_size_definite : main_definite;
            // Both sizes are settled, so the space offered is just the item's own size.
            q.avail_w = AvailableSpace::definite(*q.known_w);
            q.avail_h = AvailableSpace::definite(*q.known_h);
            compute(it.id, q, true);
            Vec2 pos = c.row ? Vec2{main_position, cross_position} : Vec2{cross_position, main_position};
            // A relative node keeps its place in the flow and is only drawn shifted.
            const Vec2 shift = resolve_insets(cs, c.inner_width, c.inner_height).relative_shift();
            pos.x += shift.x;
            pos.y += shift.y;
            // Measured from the container's border-box corner, as the start positions include its
            // border and padding.
            item_node.rel_position = pos;
        }
    }

    void layout_absolute_children(NodeId id, Vec2 size, float inner_w, float inner_h) {
        LayoutTree::Node& node = t_.nodes_[id];
        const Style& s = node.style;
        const bool row = s.flex_direction == FlexDirection::Row;
        // Absolute children are placed in the padding box.
        const float containing_width = size.x - s.border.left - s.border.right;
        // The containing block comes from the container's final size, so absolute children are
        // handled after the items.
        const float containing_height = size.y - s.border.top - s.border.bottom;
        for (NodeId c : node.children) {
            LayoutTree::Node& cn = t_.nodes_[c];
            const Style& cs = cn.style;
            if (cs.display == Display::None || cs.position_type != PositionType::Absolute) continue;
            // Laid out before it is positioned, because right and bottom insets and alignment need
            // its size.
            Vec2 csize = place_absolute(c, containing_width, containing_height);
            const Insets insets = resolve_insets(cs, containing_width, containing_height);
            // Without insets a node sits where it would as the only item of the flow.
            const float outer_w = csize.x + cs.margin.left + cs.margin.right;
            const float outer_h = csize.y + cs.margin.top + cs.margin.bottom;
            // A single item has nothing to be spaced from, so SpaceBetween acts as a start.
            auto justify_free = [&](float free) {
                switch (s.justify_content) {
                    case JustifyContent::End: return free;
                    case JustifyContent::Center: return free * 0.5f;
                    default: return 0.0f;
                }
            };
            const AlignSelf a = resolved_align(s, cs);
            const float content_left = s.padding.left + s.border.left, content_top = s.padding.top + s.border.top;
            // The static position lies in the content box, whereas insets count from the padding
            // box.
            float static_x = content_left + cs.margin.left +
                             (row ? justify_free(inner_w - outer_w) : align_offset(a, inner_w - outer_w));
            float static_y = content_top + cs.margin.top +
                             (row ? align_offset(a, inner_h - outer_h) : justify_free(inner_h - outer_h));
            Vec2 pos;
            // Left wins over right when both are set. With a border of 2, a padding box 200 wide,
            // a right inset of 10 and a node 50 wide without margins, x is 2 + 200 - 10 - 50 =
            // 142.
            pos.x = insets.left    ? s.border.left + *insets.left + cs.margin.left
                    : insets.right ? s.border.left + containing_width - *insets.right - cs.margin.right - csize.x
                                   : static_x;
            pos.y = insets.top      ? s.border.top + *insets.top + cs.margin.top
                    : insets.bottom ? s.border.top + containing_height - *insets.bottom - cs.margin.bottom - csize.y
                                    : static_y;
            // Between a top and a bottom inset that do not match its height, the node takes its
            // own align-self within them, as browsers align such boxes vertically.
            if (insets.top && insets.bottom && cs.align_self != AlignSelf::Auto &&
                cs.align_self != AlignSelf::Stretch) {
                const float free = std::max(0.0f, containing_height - *insets.top - *insets.bottom) - cs.margin.top -
                                   cs.margin.bottom - csize.y;
                pos.y += align_offset(cs.align_self, free);
                // Too tall for the space: kept inside the containing block where it fits, else at
                // its top.
                if (free < 0.0f) {
                    const float lo = s.border.top + cs.margin.top;
                    const float hi = s.border.top + containing_height - cs.margin.bottom - csize.y;
                    // std::clamp requires lo not to exceed hi, which fails when the node is taller
                    // than the containing block; it then starts at the top.
                    pos.y = hi >= lo ? std::clamp(pos.y, lo, hi) : lo;
                }
            }
            cn.rel_position = pos;
        }
    }

public:
    // Sizes and lays out an absolutely placed node inside a containing block of the given size.
    Vec2 place_absolute(NodeId c, float containing_width, float containing_height) {
        const Style& cs = t_.nodes_[c].style;
        const Insets insets = resolve_insets(cs, containing_width, containing_height);
        const Vec2 padding_border = padding_and_border(cs);
        const float min_w = std::max(resolve(cs.min_width, containing_width).value_or(0.0f), padding_border.x);
        const float max_w = resolve(cs.max_width, containing_width).value_or(kInf);
        const float min_h = std::max(resolve(cs.min_height, containing_height).value_or(0.0f), padding_border.y);
        const float max_h = resolve(cs.max_height, containing_height).value_or(kInf);
        const float margins_x = cs.margin.left + cs.margin.right, margins_y = cs.margin.top + cs.margin.bottom;
        std::optional<float> w = resolve(cs.width, containing_width), h = resolve(cs.height, containing_height);
        // The space between two insets is never negative, even when the insets cross.
        if (!w && insets.left && insets.right)
            w = std::max(0.0f, containing_width - *insets.left - *insets.right) - margins_x;
        // Between a top and a bottom inset an auto height fills the space, unless the node aligns
        // itself (start, centre, end): then it keeps its content height and is aligned there.
        const bool self_aligned = cs.align_self != AlignSelf::Auto && cs.align_self != AlignSelf::Stretch;
        if (!h && insets.top && insets.bottom && !self_aligned)
            h = std::max(0.0f, containing_height - *insets.top - *insets.bottom) - margins_y;
        // Taken before any measuring: a size from the style or from insets is definite, one found
        // by measuring below is not.
        const bool def_w = w.has_value(), def_h = h.has_value();
        if (w) w = clamp_size(*w, min_w, max_w);
        if (h) h = clamp_size(*h, min_h, max_h);
        // What set insets and margins leave; an inset that is not set takes nothing away.
        const float avail_w =
            std::max(0.0f, containing_width - insets.left.value_or(0.0f) - insets.right.value_or(0.0f) - margins_x);
        const float avail_h =
            std::max(0.0f, containing_height - insets.top.value_or(0.0f) - insets.bottom.value_or(0.0f) - margins_y);
        if (!w) {
            Input q;
            q.known_h = h;
            q.def_h = def_h;
            q.avail_w = AvailableSpace::definite(avail_w);
            q.avail_h = AvailableSpace::definite(h.value_or(avail_h));
            w = clamp_size(compute(c, q, false).x, min_w, max_w);
        }
        // Measured again at the clamped width, as clamping may have changed how the content wraps.
        if (!h) {
            Input q;
            q.known_w = w;
            q.def_w = def_w;
            q.avail_w = AvailableSpace::definite(*w);
            q.avail_h = AvailableSpace::definite(avail_h);
            h = clamp_size(compute(c, q, false).y, min_h, max_h);
        }
        Input q;
        q.known_w = w;
        q.known_h = h;
        q.def_w = def_w;
        q.def_h = def_h;
        q.avail_w = AvailableSpace::definite(*w);
        q.avail_h = AvailableSpace::definite(*h);
        // Both sizes are known, so this returns them unchanged and serves to lay out the subtree
        // and store the size.
        return compute(c, q, true);
    }

    // Writes window positions, clamped scroll offsets and computed visibility, top-down.
    static void place(LayoutTree::Node* nodes, NodeId id, Vec2 parent_pos, Vec2 parent_scroll, bool parent_visible,
                      float scale);

private:
    // What a scroll container can show: its children's boxes (margins of the flow included)
    // plus its end padding, measured from the padding box.
    void compute_extents(NodeId id, Vec2 size) {
        LayoutTree::Node& node = t_.nodes_[id];
        const Style& s = node.style;
        const float pad_w = size.x - s.border.left - s.border.right;
        const float pad_h = size.y - s.border.top - s.border.bottom;
        float flow_x = 0.0f, flow_y = 0.0f, ext_x = 0.0f, ext_y = 0.0f;
        bool any_flow = false;
        for (NodeId c : node.children) {
            const LayoutTree::Node& cn = t_.nodes_[c];
            const Style& cs = cn.style;
            if (cs.display == Display::None) continue;
            // Child positions count from the border box, so the border is taken off to measure
            // from the padding box.
            const float x = cn.rel_position.x - s.border.left, y = cn.rel_position.y - s.border.top;
            if (cs.position_type == PositionType::Relative) {
                any_flow = true;
                flow_x = std::max(flow_x, x + cn.size.x + cs.margin.right);
                flow_y = std::max(flow_y, y + cn.size.y + cs.margin.bottom);
            }
            // Includes what a child lets stick out of its own box, and counts absolute children
            // too, without their margins.
            ext_x = std::max(ext_x, x + cn.overflow_extent.x);
            ext_y = std::max(ext_y, y + cn.overflow_extent.y);
        }
        // The end padding follows items of the flow only; an absolute child at the edge adds none.
        if (any_flow) {
            ext_x = std::max(ext_x, flow_x + s.padding.right);
            ext_y = std::max(ext_y, flow_y + s.padding.bottom);
        }
        // At least the padding box, so the scroll range computed in place is zero when the content
        // fits.
        node.content_extent = {std::max(pad_w, ext_x), std::max(pad_h, ext_y)};
        // What the parent sees of this node, from its border-box corner. A visible axis passes its
        // content on: size 100, border 2 and content 150 give 152. A clipping or scrolling axis
        // reports its own size, so what it hides does not widen the ancestors' scroll range.
        node.overflow_extent = {
            s.overflow.x == OverflowAxis::Visible ? std::max(size.x, s.border.left + node.content_extent.x) : size.x,
            s.overflow.y == OverflowAxis::Visible ? std::max(size.y, s.border.top + node.content_extent.y) : size.y};
    }

    LayoutTree& t_;
    // A list per nesting depth. It is a deque because growing it at the end leaves references to
    // earlier lists valid, and the outer containers hold such references while nested ones are
    // laid out.
    std::deque<std::vector<Item>> item_pool_;
    std::size_t depth_ = 0;
    std::vector<float> violation_;
};

// Brings the layout of the tree below root up to date. Subtrees whose caches match their inputs
// are not computed again.
void compute_layout(LayoutTree& tree, NodeId root, Vec2 available_size, float scale_factor) {
    LayoutPass pass(tree);
    LayoutTree::Node& r = tree.nodes_[root];
    const Style& s = r.style;
    if (s.display != Display::None) {
        if (s.position_type == PositionType::Absolute) {
            const Vec2 size = pass.place_absolute(root, available_size.x, available_size.y);
            const Insets insets = resolve_insets(s, available_size.x, available_size.y);
            // There is no parent border or padding here, so insets count from the window itself.
            // Without insets the node sits at its margins.
            r.rel_position.x = insets.left    ? *insets.left + s.margin.left
                               : insets.right ? available_size.x - *insets.right - s.margin.right - size.x
                                              : s.margin.left;
            r.rel_position.y = insets.top      ? *insets.top + s.margin.top
                               : insets.bottom ? available_size.y - *insets.bottom - s.margin.bottom - size.y
                                               : s.margin.top;
        } else {
            // A root in the flow behaves as a block in the window: it fills the width and takes the
            // height of its content unless told otherwise.
            const Vec2 padding_border = padding_and_border(s);
            const float min_w = std::max(resolve(s.min_width, available_size.x).value_or(0.0f), padding_border.x);
            const float max_w = resolve(s.max_width, available_size.x).value_or(kInf);
            const float min_h = std::max(resolve(s.min_height, available_size.y).value_or(0.0f), padding_border.y);
            const float max_h = resolve(s.max_height, available_size.y).value_or(kInf);
            // An auto width fills the window less the margins: 800 with margins of 10 and 10 gives
            // 780.
            float w = clamp_size(
                resolve(s.width, available_size.x).value_or(available_size.x - s.margin.left - s.margin.right), min_w,
                max_w);
            std::optional<float> h = resolve(s.height, available_size.y);
            const bool def_h = h.has_value();
            // The probe finds the content height at the width just settled. The second call below
            // then lays out with the clamped height, which may differ.
            if (!h) {
                LayoutPass::Input q;
                q.known_w = w;
                q.def_w = true;
                q.avail_w = AvailableSpace::definite(w);
                q.avail_h = AvailableSpace::definite(available_size.y);
                h = pass.compute(root, q, false).y;
            }
            LayoutPass::Input q;
            q.known_w = w;
            q.known_h = clamp_size(*h, min_h, max_h);
            q.def_w = true;
            // Stays false when the height came from the content, so that percentage heights of the
            // children remain content-sized.
            q.def_h = def_h;
            q.avail_w = AvailableSpace::definite(w);
            q.avail_h = AvailableSpace::definite(*q.known_h);
            pass.compute(root, q, true);
            const Vec2 shift = resolve_insets(s, available_size.x, available_size.y).relative_shift();
            r.rel_position = {s.margin.left + shift.x, s.margin.top + shift.y};
        }
    }
    // Runs on each call, even when the caches answered the rest: scroll offsets, inherited
    // visibility and the scale factor are not part of a cache key and are read afresh here.
    LayoutPass::place(tree.nodes_.data(), root, Vec2{}, Vec2{}, true, scale_factor);
}

void LayoutPass::place(LayoutTree::Node* nodes, NodeId id, Vec2 parent_pos, Vec2 parent_scroll, bool parent_visible,
                       float scale) {
    LayoutTree::Node& n = nodes[id];
    const Style& s = n.style;
    NodeLayout& out = n.out;
    if (s.display == Display::None) {
        // Out of layout, drawing and picking: the whole subtree.
        std::vector<NodeId> stack{id};
        while (!stack.empty()) {
            NodeId x = stack.back();
            stack.pop_back();
            // The old results are cleared throughout the subtree, so a node that has just been
            // hidden does not keep its last box. The scale is still filled in.
            nodes[x].out = NodeLayout{};
            nodes[x].out.inverse_scale_factor = 1.0f / scale;
            for (NodeId c : nodes[x].children) stack.push_back(c);
        }
        return;
    }
    out.displayed = true;
    // A node set to Visible shows even under a hidden parent, as only Inherited looks upwards.
    out.visible = s.visibility == Visibility::Hidden    ? false
                  : s.visibility == Visibility::Visible ? true
                                                        : parent_visible;
    out.position = {parent_pos.x + n.rel_position.x - parent_scroll.x,
                    parent_pos.y + n.rel_position.y - parent_scroll.y};
    out.size = n.size;
    // Scaled without rounding.
    out.physical_position = {out.position.x * scale, out.position.y * scale};
    out.physical_size = {out.size.x * scale, out.size.y * scale};
    out.inverse_scale_factor = 1.0f / scale;
    out.content_size = n.content_extent;

    const Vec2 pad{n.size.x - s.border.left - s.border.right, n.size.y - s.border.top - s.border.bottom};
    // With content 500 wide in a padding box of 200 the offset may go up to 300.
    const Vec2 max_scroll{std::max(0.0f, n.content_extent.x - pad.x), std::max(0.0f, n.content_extent.y - pad.y)};
    // Stays at its default on an axis that does not scroll; the node's stored offset is then
    // neither used nor changed.
    Vec2 applied;
    if (s.overflow.x == OverflowAxis::Scroll) {
        // The clamped value is written back, so when the content shrinks the stored offset follows
        // and does not jump back if it grows again.
        n.scroll.x = std::clamp(n.scroll.x, 0.0f, max_scroll.x);
        applied.x = n.scroll.x;
    }
    if (s.overflow.y == OverflowAxis::Scroll) {
        n.scroll.y = std::clamp(n.scroll.y, 0.0f, max_scroll.y);
        applied.y = n.scroll.y;
    }
    out.scroll_position = applied;
    // Each child is moved by the scroll offset, absolute ones included. This node's position
    // already contains the scrolling of its ancestors, so only its own offset is passed on.
    for (NodeId c : n.children) place(nodes, c, out.position, applied, out.visible, scale);
}

}  // namespace engine::ui
