#pragma once

// The interface plug-in: layout in post-update (so update systems read the previous frame's
// boxes), picking in pre-update, and one draw pass per frame through the Camera2d entity in the
// App's render hook. Add it after the window plug-in, whose renderer it draws with.
//
//   app.add_plugins(engine::default_window_plugins()).add_plugin(engine::ui::UiPlugin{});
//   auto& fonts = *app.world().resource_mut<engine::ui::Fonts>();
//   FontId body = fonts.load_file("assets/fonts/…").value();
//   app.world().spawn(engine::ui::Camera2d{});
//
// A frame in which nothing the interface shows changed costs neither a layout pass nor a draw: the
// layout runs only when a node, its text, style, visibility, stacking, place in the hierarchy or
// scroll position, or the window's size or scale changed, and the renderer is asked to draw the
// frame only when the layout ran or something drawn (colours, borders, corners, outlines, images,
// cameras) changed.
//
// Resources: Images, Fonts, UiStack (the nodes in drawing order, for picking), UiFrameCounters;
// main-thread only, created at the first frame drawn: UiRenderer.

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/draw.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

// One displayed node in drawing order, as the last layout left it.
struct StackEntry {
    Entity entity;
    PxRect rect;                 // border box, physical pixels
    std::optional<PxRect> clip;  // what its clipping ancestors let through, physical pixels
    bool visible = false;
};

struct UiStack {
    std::vector<StackEntry> entries;  // back to front
    std::uint64_t generation = 0;     // counts the passes that built it
};

// How many frames did the interface's work, for tests and benchmarks.
struct UiFrameCounters {
    std::uint64_t layouts = 0;  // layout passes run
    std::uint64_t draws = 0;    // frames drawn
    std::uint64_t partial_draws = 0;  // of those, frames that redrew one area only
    PxRect last_partial;              // the area the last of them redrew, whole physical pixels
};

// Whether any component of some types was written, added or removed since a tick: a storage
// changed when its newest change is later, or when it holds another number of values (a removal
// leaves no tick behind).
template <class... Components>
class ComponentWatch {
public:
    // Also takes note of the storage sizes, for the next call. `since` never goes back from one call
    // to the next.
    bool changed_since(World& world, Tick since) {
        // Nothing written anywhere since a call that found nothing: no tick or size can have moved,
        // and the storages, cold after a quiet frame, need not be read.
        if (quiet_tick_ != 0 && *world.latest_write_ptr() < quiet_tick_) return false;
        bool changed = false;
        std::size_t i = 0;
        ((changed |= check(world.find_storage<Components>(), since, sizes_[i++])), ...);
        quiet_tick_ = changed ? 0 : world.change_tick();  // a later write is stamped with this or after
        return changed;
    }

private:
    static bool check(const StorageBase* s, Tick since, std::size_t& size) {
        const std::size_t now = s ? s->size() : 0;
        const bool changed = now != size || (s && s->latest_change() > since);
        size = now;
        return changed;
    }
    std::array<std::size_t, sizeof...(Components)> sizes_{};
    Tick quiet_tick_ = 0;
};

// The ECS hierarchy mirrored as a layout tree, kept across frames so only what changed is laid
// out again.
struct UiLayoutState {
    struct Record {
        Entity entity;
        NodeId node = kNoNode;
        std::uint64_t order = 0;  // spawn order: roots are siblings in it
        std::shared_ptr<const Paragraph> paragraph;
        // The paragraph shaped and broken once: measured by the layout, laid out again for drawing.
        std::shared_ptr<const PreparedText> prepared;
        float text_width = -1.0f;
        std::optional<PxRect> clip;
        std::uint32_t tree_order = 0;
    };
    LayoutTree tree;
    std::unordered_map<std::uint64_t, Record> records;  // by entity bits
    std::vector<Entity> node_entity;                    // by layout node id
    std::vector<Entity> roots;
    std::uint64_t next_order = 0;
    Tick last_run = 0;
    // The tick of the last look that found nothing to lay out: until something is written again,
    // there is nothing to look at (0 when the last look found work).
    Tick quiet_tick = 0;
    // What the layout depends on, as the last pass saw it.
    ComponentWatch<Node, Text, ZIndex, GlobalZIndex, Children, Parent, ScrollPosition> inputs;
    // Apart: a pass in which only visibilities changed may be a short one.
    std::size_t visibilities = 0;  // their count as the last pass saw it
    std::optional<std::pair<Vec2, float>> viewport;  // logical size and scale
    bool ran_since_draw = false;
    // What a pass that only showed or hid some leaves (a caret's blink) changed on the screen, in
    // whole physical pixels: the drawing may redraw just that.
    std::optional<PxRect> damage;
};

// What the last picking pass decided from: the pointer, the left button, the stack and the nodes
// that take part. The window layer writes the first two without change ticks, so they are kept as
// values; a pass that would see all of it as before would decide the same.
struct UiPickingState {
    ComponentWatch<Interaction, PassThrough, BlocksPointer, Button> inputs;
    Tick seen = 0;
    Tick quiet_tick = 0;  // as in UiLayoutState: the tick of the last look that found nothing new
    bool picked = false;
    std::uint64_t stack_generation = 0;
    bool window = false;
    std::optional<float> cursor_x, cursor_y;
    float scale = 1.0f;
    bool held = false;
    bool just_pressed = false;
};

// What the last drawn frame was drawn from.
struct UiDrawState {
    ComponentWatch<Node, Text, ComputedText, BackgroundColor, BorderColor, BorderRadius, Outline, UiImage, Camera2d>
        inputs;
    Tick seen = 0;
};

// The systems, for apps that schedule them themselves and for tests.
void ui_layout_system(World& world);
void ui_picking_system(World& world);
// Draws the stack onto the renderer; nothing without a renderer or a camera.
void ui_draw(World& world);

class UiPlugin final : public Plugin {
public:
    void build(App& app) override;
};

}  // namespace engine::ui
