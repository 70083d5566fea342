#include "engine/ui/ui_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/log/log.hpp"
#include "engine/ecs/query.hpp"
#include "engine/window/input.hpp"
#include "engine/window/renderer.hpp"
#include "engine/window/window.hpp"

namespace engine::ui {

namespace {

bool same_shape(const Paragraph& a, const Paragraph& b) {
    if (a.justify != b.justify || a.linebreak != b.linebreak || a.spans.size() != b.spans.size()) return false;
    for (std::size_t i = 0; i < a.spans.size(); ++i) {
        const TextSpan &x = a.spans[i], &y = b.spans[i];
        if (x.text != y.text || x.font != y.font || x.size != y.size || x.secret != y.secret) return false;
    }
    return true;
}

std::optional<PxRect> intersect(const std::optional<PxRect>& clip, PxRect r, bool clip_x, bool clip_y) {
    PxRect out = clip.value_or(PxRect{-1e9f, -1e9f, 2e9f, 2e9f});
    auto axis = [](float& a0, float& alen, float b0, float blen) {
        const float lo = std::max(a0, b0), hi = std::min(a0 + alen, b0 + blen);
        a0 = lo;
        alen = std::max(0.0f, hi - lo);
    };
    if (clip_x) axis(out.x, out.w, r.x, r.w);
    if (clip_y) axis(out.y, out.h, r.y, r.h);
    if (!clip && !clip_x && !clip_y) return std::nullopt;
    return out;
}

bool contains(const PxRect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

struct ZKey {
    std::int32_t global = 0;
    std::int32_t local = 0;
    bool is_global = false;
};

ZKey z_of(World& world, Entity e, const Style& style) {
    ZKey k;
    ZIndex z = style.z_index;
    if (const ZIndex* over = world.get<ZIndex>(e)) z = *over;
    if (z.kind == ZIndex::Kind::Global) {
        k.is_global = true;
        k.global = z.value;
    } else {
        k.local = z.value;
    }
    if (const GlobalZIndex* g = world.get<GlobalZIndex>(e)) {
        k.is_global = true;
        k.global = g->value;
    }
    return k;
}

void build_stack(World& world, UiLayoutState& st, float scale, UiStack& stack) {
    LayoutTree& tree = st.tree;
    auto record_of = [&](NodeId n) -> UiLayoutState::Record& { return st.records.at(st.node_entity[n].bits()); };

    // First pass: tree order, clips, and the nodes lifted into the window-wide order.
    struct Top {
        NodeId node;
        ZKey z;
        std::uint32_t tree_order;
    };
    std::vector<Top> tops;
    std::uint32_t counter = 0;
    std::vector<std::pair<NodeId, std::optional<PxRect>>> work;
    for (auto it = st.roots.rbegin(); it != st.roots.rend(); ++it)
        work.emplace_back(st.records.at(it->bits()).node, std::nullopt);
    while (!work.empty()) {
        auto [n, clip] = work.back();
        work.pop_back();
        const NodeLayout& l = tree.layout(n);
        if (!l.displayed) continue;
        UiLayoutState::Record& rec = record_of(n);
        rec.clip = clip;
        rec.tree_order = counter++;
        const Style& s = tree.style(n);
        const ZKey z = z_of(world, rec.entity, s);
        if (z.is_global || tree.parent(n) == kNoNode) tops.push_back({n, z, rec.tree_order});
        const bool cx = s.overflow.x != OverflowAxis::Visible, cy = s.overflow.y != OverflowAxis::Visible;
        std::optional<PxRect> child_clip = clip;
        if (cx || cy) {
            const PxRect pad{(l.position.x + s.border.left) * scale, (l.position.y + s.border.top) * scale,
                             (l.size.x - s.border.left - s.border.right) * scale,
                             (l.size.y - s.border.top - s.border.bottom) * scale};
            child_clip = intersect(clip, pad, cx, cy);
        }
        const auto& kids = tree.children(n);
        for (auto k = kids.rbegin(); k != kids.rend(); ++k) work.emplace_back(*k, child_clip);
    }
    std::stable_sort(tops.begin(), tops.end(), [](const Top& a, const Top& b) {
        if (a.z.global != b.z.global) return a.z.global < b.z.global;
        if (a.z.local != b.z.local) return a.z.local < b.z.local;
        return a.tree_order < b.tree_order;
    });

    // Second pass: each top in order, its subtree depth first with siblings by local z-index; lifted
    // descendants are drawn where their own top falls instead.
    stack.entries.clear();
    std::vector<NodeId> order;
    std::vector<std::pair<std::int32_t, NodeId>> kids;
    for (const Top& top : tops) {
        std::vector<NodeId> pending{top.node};
        while (!pending.empty()) {
            const NodeId n = pending.back();
            pending.pop_back();
            const NodeLayout& l = tree.layout(n);
            UiLayoutState::Record& rec = record_of(n);
            stack.entries.push_back(
                {rec.entity, PxRect{l.physical_position.x, l.physical_position.y, l.physical_size.x, l.physical_size.y},
                 rec.clip, l.visible});
            kids.clear();
            for (NodeId c : tree.children(n)) {
                if (!tree.layout(c).displayed) continue;
                const ZKey z = z_of(world, st.node_entity[c], tree.style(c));
                if (z.is_global) continue;
                kids.emplace_back(z.local, c);
            }
            std::stable_sort(kids.begin(), kids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto k = kids.rbegin(); k != kids.rend(); ++k) pending.push_back(k->second);
        }
    }
    ++stack.generation;
}

// The steps of one layout pass, in the order they run. Each reads the ECS through the pass's ticks,
// so "changed" means changed since the previous pass.

// Nodes gone (despawned, or their Node removed) leave the tree first, so their ids can be reused.
void prune_removed_nodes(World& world, UiLayoutState& st) {
    for (auto it = st.records.begin(); it != st.records.end();) {
        if (world.has<Node>(it->second.entity)) {
            ++it;
            continue;
        }
        st.tree.set_children(it->second.node, {});
        st.tree.remove_node(it->second.node);
        it = st.records.erase(it);
    }
}

// Styles: the node's own, with the visibility and z-index components laid over it. A node seen
// for the first time gets its layout node and its spawn order here.
void sync_styles(World& world, UiLayoutState& st, const RunTicks& run) {
    LayoutTree& tree = st.tree;
    Query<Entity, const Node> nodes(world, run);
    for (auto [e, node] : nodes) {
        Style s = node.style;
        if (const Visibility* v = world.get<Visibility>(e)) s.visibility = *v;
        if (const ZIndex* z = world.get<ZIndex>(e)) s.z_index = *z;
        auto it = st.records.find(e.bits());
        if (it == st.records.end()) {
            UiLayoutState::Record rec;
            rec.entity = e;
            rec.node = tree.add_node(s);
            rec.order = st.next_order++;
            if (st.node_entity.size() <= rec.node) st.node_entity.resize(rec.node + 1);
            st.node_entity[rec.node] = e;
            st.records.emplace(e.bits(), std::move(rec));
        } else {
            tree.set_style(it->second.node, s);
        }
    }
}

// Texts: measured again only when what they say (not their colour) changed.
void sync_texts(World& world, UiLayoutState& st, Fonts& fonts, const RunTicks& run) {
    LayoutTree& tree = st.tree;
    Query<Entity, Or<Added<Text>, Changed<Text>>> changed_texts(world, run);
    for (auto& [bits, rec] : st.records) {
        const Text* text = world.get<Text>(rec.entity);
        if (!text) {
            if (rec.paragraph) {
                tree.set_measure(rec.node, nullptr);
                rec.paragraph.reset();
                rec.prepared.reset();
            }
            continue;
        }
        if (rec.paragraph && (!changed_texts.contains(rec.entity) || same_shape(*rec.paragraph, text->paragraph)))
            continue;
        rec.paragraph = std::make_shared<const Paragraph>(text->paragraph);
        rec.prepared = fonts.library().prepare(rec.paragraph);
        rec.text_width = -1.0f;
        tree.set_measure(rec.node, text_measure(fonts.library(), rec.prepared));
    }
}

// Hierarchy: children that are nodes, in the order of the entity's child list; the roots (nodes
// without a node parent) in spawn order.
void sync_hierarchy(World& world, UiLayoutState& st) {
    LayoutTree& tree = st.tree;
    st.roots.clear();
    std::vector<NodeId> wanted;
    for (auto& [bits, rec] : st.records) {
        wanted.clear();
        if (const Children* children = world.get<Children>(rec.entity)) {
            for (Entity c : *children)
                if (auto it = st.records.find(c.bits()); it != st.records.end()) wanted.push_back(it->second.node);
        }
        if (tree.children(rec.node) != wanted) tree.set_children(rec.node, wanted);
        const Entity parent = world.parent_of(rec.entity);
        if (parent.is_null() || !st.records.contains(parent.bits())) st.roots.push_back(rec.entity);
    }
    std::sort(st.roots.begin(), st.roots.end(),
              [&](Entity a, Entity b) { return st.records.at(a.bits()).order < st.records.at(b.bits()).order; });
}

// A node that became a root may still hang under its old layout parent.
void detach_new_roots(UiLayoutState& st) {
    LayoutTree& tree = st.tree;
    for (Entity r : st.roots) {
        const NodeId n = st.records.at(r.bits()).node;
        if (NodeId p = tree.parent(n); p != kNoNode) {
            std::vector<NodeId> siblings = tree.children(p);
            std::erase(siblings, n);
            tree.set_children(p, std::move(siblings));
        }
    }
}

// Scroll offsets the program set: a moved offset lays its container out again.
void sync_scroll_positions(World& world, UiLayoutState& st, const RunTicks& run) {
    Query<Entity, const ScrollPosition> scrolls(world, run);
    for (auto [e, scroll] : scrolls) {
        auto it = st.records.find(e.bits());
        if (it == st.records.end()) continue;
        const Vec2 want{scroll.x, scroll.y};
        if (st.tree.scroll_position(it->second.node) != want) {
            st.tree.set_scroll_position(it->second.node, want);
            st.tree.mark_dirty(it->second.node);
        }
    }
}

void compute_roots(UiLayoutState& st, Vec2 viewport, float scale) {
    for (Entity r : st.roots) compute_layout(st.tree, st.records.at(r.bits()).node, viewport, scale);
}

// Results: written only where they differ, so Changed<ComputedNode> means a real change. A text is
// laid out again for drawing only when the width of its content box changed.
void write_results(World& world, UiLayoutState& st, Fonts& fonts, float scale, const RunTicks& run) {
    const LayoutTree& tree = st.tree;
    Query<ComputedNode> computed(world, run);
    Query<ScrollPosition> scroll_out(world, run);
    for (auto& [bits, rec] : st.records) {
        const NodeLayout& l = tree.layout(rec.node);
        const ComputedNode c{l.physical_size, 1.0f / scale,   l.center(),
                             l.position,      l.content_size, l.displayed && l.visible};
        if (auto m = computed.get(rec.entity)) {
            m->set_if_neq(c);
        } else {
            world.insert(rec.entity, c);
        }
        if (auto m = scroll_out.get(rec.entity))
            m->set_if_neq(ScrollPosition{l.scroll_position.x, l.scroll_position.y});
        if (rec.paragraph) {
            const float width = std::max(0.0f, l.size.x - padding_and_border(tree.style(rec.node)).x);
            if (width != rec.text_width) {
                rec.text_width = width;
                world.insert(rec.entity, ComputedText{fonts.library().layout_text(*rec.prepared, width, width)});
            }
        }
    }
}

PxRect whole_pixels(const PxRect& r) {
    const float x0 = std::floor(r.x), y0 = std::floor(r.y);
    return {x0, y0, std::ceil(r.x + r.w) - x0, std::ceil(r.y + r.h) - y0};
}

PxRect bounds(const std::optional<PxRect>& a, const PxRect& b) {
    if (!a) return b;
    const float x0 = std::min(a->x, b.x), y0 = std::min(a->y, b.y);
    return {x0, y0, std::max(a->x + a->w, b.x + b.w) - x0, std::max(a->y + a->h, b.y + b.h) - y0};
}

std::optional<PxRect> overlap(const PxRect& a, const PxRect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return PxRect{x0, y0, x1 - x0, y1 - y0};
}

// A pass in which nothing but the visibility of some displayed leaves changed (a caret's blink):
// their boxes stay where they are, so their stack entries and results take the new visibility and
// the area they cover is left for the drawing. False, with nothing touched, for anything else (a
// node with children hides a subtree, a new or removed visibility may come with a new node), which
// the whole pass then handles.
bool show_or_hide_leaves(World& world, UiLayoutState& st, UiStack& stack, const RunTicks& run) {
    struct Flip {
        std::size_t entry;
        bool visible;
    };
    std::vector<Flip> flips;
    const LayoutTree& tree = st.tree;
    Query<Entity, const Visibility, Changed<Visibility>> changed(world, run);
    for (auto [e, v] : changed) {
        auto rec = st.records.find(e.bits());
        if (rec == st.records.end()) return false;
        const NodeId n = rec->second.node;
        if (!tree.children(n).empty() || !tree.layout(n).displayed) return false;
        const NodeId parent = tree.parent(n);
        const bool visible = v == Visibility::Hidden    ? false
                             : v == Visibility::Visible ? true
                                                        : parent == kNoNode || tree.layout(parent).visible;
        // A copy to capture: the ARM64 toolchain's compiler does not capture structured bindings.
        const Entity entity = e;
        const auto at = std::find_if(stack.entries.begin(), stack.entries.end(),
                                     [entity](const StackEntry& s) { return s.entity == entity; });
        if (at == stack.entries.end()) return false;
        flips.push_back({static_cast<std::size_t>(at - stack.entries.begin()), visible});
    }
    Query<ComputedNode> computed(world, run);
    for (const Flip& f : flips) {
        StackEntry& entry = stack.entries[f.entry];
        if (entry.visible == f.visible) continue;
        entry.visible = f.visible;
        if (auto c = computed.get(entry.entity)) {
            ComputedNode next = c->get();
            next.visible = f.visible;
            c->set_if_neq(next);
        }
        const std::optional<PxRect> shown = entry.clip ? overlap(entry.rect, *entry.clip) : entry.rect;
        if (shown && shown->w > 0 && shown->h > 0) st.damage = bounds(st.damage, whole_pixels(*shown));
    }
    return true;
}

}  // namespace

void ui_layout_system(World& world) {
    auto* st_ptr = world.resource_mut_unmarked<UiLayoutState>();
    auto* fonts = world.resource_mut_unmarked<Fonts>();
    if (!st_ptr || !fonts) return;
    UiLayoutState& st = *st_ptr;
    // The window, the tree and the visibilities are all written with ticks.
    if (st.quiet_tick != 0 && *world.latest_write_ptr() < st.quiet_tick) return;
    const Window* window = Query<const Window, With<PrimaryWindow>>(world).single();
    if (!window) return;
    const float scale = window->resolution.scale();
    const Vec2 viewport{window->resolution.width, window->resolution.height};
    // Nothing the layout reads changed: the tree, the boxes and the stack are as they were.
    const bool inputs_changed = st.inputs.changed_since(world, st.last_run);
    // Another count of visibilities says one was added or removed, which the short pass leaves alone.
    const auto* visibilities = world.find_storage<Visibility>();
    const std::size_t visibility_count = visibilities ? visibilities->size() : 0;
    const bool same_visibilities = visibility_count == st.visibilities;
    const bool visibility_changed =
        !same_visibilities || (visibilities && visibilities->latest_change() > st.last_run);
    st.visibilities = visibility_count;
    const bool viewport_changed = !st.viewport || st.viewport->first != viewport || st.viewport->second != scale;
    if (!inputs_changed && !visibility_changed && !viewport_changed) {
        st.quiet_tick = world.change_tick();  // a later write is stamped with this or after
        return;
    }
    st.quiet_tick = 0;
    const RunTicks run{st.last_run, world.increment_change_tick()};
    st.last_run = run.this_run;
    if (!inputs_changed && !viewport_changed && same_visibilities &&
        show_or_hide_leaves(world, st, world.init_resource<UiStack>(), run))
        return;
    st.viewport = std::pair{viewport, scale};
    st.ran_since_draw = true;
    st.damage.reset();
    ++world.init_resource<UiFrameCounters>().layouts;

    prune_removed_nodes(world, st);
    sync_styles(world, st, run);
    sync_texts(world, st, *fonts, run);
    sync_hierarchy(world, st);
    detach_new_roots(st);
    sync_scroll_positions(world, st, run);
    compute_roots(st, viewport, scale);
    write_results(world, st, *fonts, scale, run);
    build_stack(world, st, scale, world.init_resource<UiStack>());
}

void ui_picking_system(World& world) {
    const UiStack* stack = world.resource<UiStack>();
    if (!stack) return;
    UiPickingState& last = world.init_resource<UiPickingState>();
    // The pointer, the buttons and the interactive nodes are written with ticks; the stack is
    // rebuilt without, so its generation is compared.
    if (last.picked && last.quiet_tick != 0 && *world.latest_write_ptr() < last.quiet_tick &&
        last.stack_generation == stack->generation)
        return;
    const Window* window = Query<const Window, With<PrimaryWindow>>(world).single();
    const auto* mouse = world.resource<ButtonInput<MouseButton>>();
    const bool held = mouse && mouse->pressed(MouseButton::Left);
    const bool just_pressed = mouse && mouse->just_pressed(MouseButton::Left);

    // A resting pointer over a resting interface picks what it picked: skip the walk.
    const bool inputs_changed = last.inputs.changed_since(world, last.seen);
    const std::optional<float> cursor_x = window ? window->cursor_x : std::nullopt;
    const std::optional<float> cursor_y = window ? window->cursor_y : std::nullopt;
    const float scale = window ? window->resolution.scale() : 1.0f;
    if (last.picked && !inputs_changed && last.stack_generation == stack->generation &&
        last.window == (window != nullptr) && last.cursor_x == cursor_x && last.cursor_y == cursor_y &&
        last.scale == scale && last.held == held && last.just_pressed == just_pressed) {
        last.quiet_tick = world.change_tick();
        return;
    }
    last.quiet_tick = 0;
    const RunTicks run{0, world.increment_change_tick()};
    // Its own writes below carry this tick, and are not a reason to pick again.
    last.seen = run.this_run;
    last.picked = true;
    last.stack_generation = stack->generation;
    last.window = window != nullptr;
    last.cursor_x = cursor_x;
    last.cursor_y = cursor_y;
    last.scale = scale;
    last.held = held;
    last.just_pressed = just_pressed;

    Query<Entity, Interaction, Without<PassThrough>> interactive(world, run);
    Query<Entity, With<BlocksPointer>> blockers(world, run);
    // Top down: every interactive node under the pointer until the first button or blocker, which
    // takes it.
    std::vector<Entity> hits;
    if (window && window->has_cursor()) {
        const float x = window->physical_cursor_x(), y = window->physical_cursor_y();
        for (auto it = stack->entries.rbegin(); it != stack->entries.rend(); ++it) {
            if (!it->visible) continue;
            const bool takes_part = interactive.contains(it->entity);
            const bool blocks = blockers.contains(it->entity);
            if (!takes_part && !blocks) continue;
            if (!contains(it->rect, x, y) || (it->clip && !contains(*it->clip, x, y))) continue;
            if (takes_part) hits.push_back(it->entity);
            if (blocks || world.has<Button>(it->entity)) break;
        }
    }
    for (auto [e, interaction] : interactive) {
        const bool hit = std::find(hits.begin(), hits.end(), e) != hits.end();
        const bool keeps_press = interaction.get() == Interaction::Pressed && held;
        Interaction next;
        if (hit) {
            next = just_pressed || keeps_press ? Interaction::Pressed : Interaction::Hovered;
        } else {
            next = keeps_press ? Interaction::Pressed : Interaction::None;
        }
        interaction.set_if_neq(next);
    }
}

void ui_draw(World& world) {
    auto* renderer = world.resource_mut_unmarked<Renderer>();
    auto* fonts = world.resource_mut_unmarked<Fonts>();
    const UiStack* stack = world.resource<UiStack>();
    if (!renderer || !renderer->get() || !fonts || !stack) return;
    // A hidden or minimised window presents nothing, so there is nothing to draw either.
    if (!renderer->frame_active()) return;
    if (Query<Entity, With<Camera2d>>(world).is_empty()) return;
    UiDrawState& drawn = world.init_resource<UiDrawState>();
    auto* layout = world.resource_mut_unmarked<UiLayoutState>();
    const bool changed = drawn.inputs.changed_since(world, drawn.seen) || (layout && layout->ran_since_draw);
    if (changed) renderer->request_redraw();
    std::optional<PxRect> damage;
    if (layout) damage = std::exchange(layout->damage, std::nullopt);
    // Only some leaves were shown or hidden: that area is redrawn into the kept frame, unless the
    // whole frame is drawn anyway (asked for by the window layer too: exposed, resized).
    std::optional<PxRect> partial;
    if (damage && !renderer->redraw_requested()) {
        const SDL_Rect area{static_cast<int>(damage->x), static_cast<int>(damage->y), static_cast<int>(damage->w),
                            static_cast<int>(damage->h)};
        if (renderer->begin_partial(area))
            partial = damage;
        else
            renderer->request_redraw();
    }
    if (!partial && !renderer->begin_drawing()) return;
    drawn.seen = world.increment_change_tick();
    if (layout) layout->ran_since_draw = false;
    auto& counters = world.init_resource<UiFrameCounters>();
    ++counters.draws;
    if (partial) {
        ++counters.partial_draws;
        counters.last_partial = *partial;
    }
    // Inserted only once the renderer exists, so it is torn down before it.
    if (!world.has_resource<UiRenderer>()) world.insert_non_send_resource(UiRenderer{});
    auto* ui = world.resource_mut_unmarked<UiRenderer>();

    float scale = 1.0f;
    if (const Window* w = Query<const Window, With<PrimaryWindow>>(world).single()) scale = w->resolution.scale();

    std::vector<DrawNode>& nodes = ui->frame_nodes();
    nodes.clear();
    for (const StackEntry& entry : stack->entries) {
        if (!entry.visible) continue;
        const Node* node = world.get<Node>(entry.entity);
        if (!node) continue;
        DrawNode d;
        d.rect = entry.rect;
        std::optional<PxRect> clip = entry.clip;
        if (partial) {
            clip = entry.clip ? overlap(*entry.clip, *partial) : partial;
            if (!clip) continue;  // what its ancestors let through lies outside the area
        }
        if (clip) {
            const PxRect& c = *clip;
            const int x0 = static_cast<int>(std::floor(c.x)), y0 = static_cast<int>(std::floor(c.y));
            const int x1 = static_cast<int>(std::ceil(c.x + c.w)), y1 = static_cast<int>(std::ceil(c.y + c.h));
            if (x1 <= x0 || y1 <= y0) continue;  // clipped away entirely
            d.clip = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
        }
        d.scale = scale;
        const Style& s = node->style;
        if (const auto* bg = world.get<BackgroundColor>(entry.entity)) d.background = bg->color;
        if (const auto* bc = world.get<BorderColor>(entry.entity)) d.border_color = bc->color;
        d.border = Edges{s.border.left * scale, s.border.right * scale, s.border.top * scale, s.border.bottom * scale};
        if (const auto* r = world.get<BorderRadius>(entry.entity))
            d.radius = {r->top_left * scale, r->top_right * scale, r->bottom_right * scale, r->bottom_left * scale};
        if (const auto* o = world.get<Outline>(entry.entity)) {
            d.outline_width = o->width * scale;
            d.outline_offset = o->offset * scale;
            d.outline_color = o->color;
        }
        if (partial) {
            // An outline reaches past the box.
            const float reach = std::max(0.0f, d.outline_width + d.outline_offset);
            if (!overlap(PxRect{d.rect.x - reach, d.rect.y - reach, d.rect.w + 2 * reach, d.rect.h + 2 * reach},
                         *partial))
                continue;
        }
        d.image = world.get<UiImage>(entry.entity);
        if (const auto* t = world.get<ComputedText>(entry.entity)) {
            d.text = &t->layout;
            if (const auto* text = world.get<Text>(entry.entity)) d.spans = &text->paragraph.spans;
            d.text_origin = {entry.rect.x / scale + s.border.left + s.padding.left,
                             entry.rect.y / scale + s.border.top + s.padding.top};
        }
        nodes.push_back(d);
    }
    ui->draw(renderer->get(), nodes, *fonts);
}

void UiPlugin::build(App& app) {
    app.init_resource<Images>()
        .init_resource<Fonts>()
        .init_resource<UiStack>()
        .init_resource<UiLayoutState>()
        .init_resource<UiFrameCounters>()
        .init_resource<UiDrawState>()
        .add_systems(PreUpdate, ui_picking_system)
        .add_systems(PostUpdate, ui_layout_system)
        .add_render_hook(ui_draw);
}

}  // namespace engine::ui
