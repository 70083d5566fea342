#pragma once
// The world: entities, their components, resources and the change tick. Systems reach it through
// their parameters; direct access is for the App, exclusive systems, set-up code and tests.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/ecs/change.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/event.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/resource.hpp"

namespace engine {

template <class T>
concept Component =
    std::is_move_constructible_v<T> && std::is_move_assignable_v<T> && !std::is_reference_v<T> && !std::is_const_v<T>;

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- entities -------------------------------------------------------------------------------
    template <Component... Cs>
    Entity spawn(Cs... components) {
        Entity e = entities_.allocate();
        (storage<Cs>().insert(e, std::move(components), tick_), ...);
        return e;
    }

    bool is_alive(Entity e) const { return entities_.is_alive(e); }
    std::size_t entity_count() const { return entities_.alive_count(); }
    const Entities& entities() const { return entities_; }

    // An id for an entity that commands will spawn later; not alive until activated.
    Entity reserve_entity() { return entities_.reserve(); }
    bool activate_reserved(Entity e) { return entities_.activate(e); }

    // Despawns the entity and all its descendants, and detaches it from its parent.
    bool despawn(Entity e);
    // Despawns the descendants only; the entity keeps an empty child list.
    void despawn_descendants(Entity e);

    // Inserts or replaces components; false (and nothing changes) when the entity is gone.
    template <Component... Cs>
    bool insert(Entity e, Cs... components) {
        if (!is_alive(e)) return false;
        (storage<Cs>().insert(e, std::move(components), tick_), ...);
        return true;
    }

    template <class T>
    std::optional<T> remove(Entity e) {
        Storage<T>* s = find_storage<T>();
        if (!s || !s->contains(e)) return std::nullopt;
        std::optional<T> out;
        if constexpr (std::is_default_constructible_v<T>) {
            out.emplace();
            s->take(e, &*out);
        } else {
            std::uint32_t i = s->dense_index(e);
            out.emplace(std::move(s->value_at(i)));
            s->take(e, nullptr);
        }
        s->note_removal(tick_);
        return out;
    }

    template <class T>
    const T* get(Entity e) const {
        const Storage<T>* s = find_storage<T>();
        return s ? s->get(e) : nullptr;
    }
    // Mutable access marks the component changed.
    template <class T>
    T* get_mut(Entity e) {
        Storage<T>* s = find_storage<T>();
        if (!s) return nullptr;
        std::uint32_t i = s->dense_index(e);
        if (i == StorageBase::npos) return nullptr;
        s->mut_at(i, RunTicks{0, tick_}).mark_changed();
        return &s->value_at(i);
    }
    template <class T>
    bool has(Entity e) const {
        const Storage<T>* s = find_storage<T>();
        return s && s->contains(e);
    }

    // ---- hierarchy ------------------------------------------------------------------------------
    // Appends child to parent's children (moving it from an earlier parent); false when either is gone
    // or the link would make a cycle.
    bool add_child(Entity parent, Entity child);
    Entity parent_of(Entity child) const {
        const Parent* p = get<Parent>(child);
        return p ? p->get() : Entity::null();
    }

    // ---- resources ------------------------------------------------------------------------------
    // Inserts or replaces.
    template <class T>
    T& insert_resource(T value) {
        return put_resource<T>(std::move(value), false);
    }
    // Inserts only when absent: an existing value is left unchanged.
    template <class T>
    T& insert_resource_if_absent(T value) {
        if (T* existing = resource_mut_unmarked<T>()) return *existing;
        return put_resource<T>(std::move(value), false);
    }
    template <class T>
    T& init_resource() {
        if (T* existing = resource_mut_unmarked<T>()) return *existing;
        return put_resource<T>(T{}, false);
    }
    // A resource bound to the thread that created the world (handles of thread-affine libraries).
    template <class T>
    T& insert_non_send_resource(T value) {
        return put_resource<T>(std::move(value), true);
    }

    template <class T>
    std::optional<T> remove_resource() {
        detail::ResourceSlot* slot = find_slot(type_index<T>());
        if (!slot) return std::nullopt;
        check_thread<T>(*slot);
        std::optional<T> out(std::move(slot->value<T>()));
        drop_resource(type_index<T>());
        return out;
    }

    template <class T>
    bool has_resource() const {
        return find_slot(type_index<T>()) != nullptr;
    }
    template <class T>
    const T* resource() const {
        const detail::ResourceSlot* slot = find_slot(type_index<T>());
        if (!slot) return nullptr;
        check_thread<T>(*slot);
        return &const_cast<detail::ResourceSlot*>(slot)->value<T>();
    }
    // Mutable access marks the resource changed.
    template <class T>
    T* resource_mut() {
        detail::ResourceSlot* slot = find_slot(type_index<T>());
        if (!slot) return nullptr;
        check_thread<T>(*slot);
        slot->ticks.changed = tick_;
        note_write(*slot);
        return &slot->value<T>();
    }
    // Where ResMut marks a resource: the world's newest write, or the slot's own for a resource
    // written every frame.
    Tick* latest_for(detail::ResourceSlot& slot) { return slot.every_frame ? &slot.latest : &latest_write_; }
    // Declares an existing resource written every frame (see ResourceSlot::every_frame). A system
    // that reads it cannot sleep between frames.
    template <class T>
    void mark_every_frame() {
        if (detail::ResourceSlot* slot = find_slot(type_index<T>())) slot->every_frame = true;
    }
    // The newest tick at which a component or a resource (other than the every-frame ones) was
    // written, added or removed, or a resource made or dropped.
    const Tick* latest_write_ptr() const { return &latest_write_; }

    // For system parameters: the slot of a resource, or null.
    detail::ResourceSlot* find_slot(std::size_t index) {
        return index < resources_.size() ? resources_[index].get() : nullptr;
    }
    const detail::ResourceSlot* find_slot(std::size_t index) const {
        return index < resources_.size() ? resources_[index].get() : nullptr;
    }
    // The name is looked up only for the report: this runs for every resource a system fetches.
    template <class T>
    void check_thread(const detail::ResourceSlot& slot) const {
        if (slot.main_thread_only && std::this_thread::get_id() != main_thread_) wrong_thread(type_name<T>());
    }
    [[noreturn]] static void wrong_thread(std::string_view name) {
        log::error("main-thread-only resource {} reached from another thread", name);
        std::abort();
    }

    // ---- events ---------------------------------------------------------------------------------
    // Registers an event type (idempotent): its buffer and its once-per-frame update.
    template <class T>
    Events<T>& add_event() {
        Events<T>* events = resource_mut_unmarked<Events<T>>();
        if (events && events->joined(&event_hub_)) return *events;
        const std::size_t type = type_index<T>();
        if (type >= event_lanes_.size()) event_lanes_.resize(type + 1, kNoLane);
        if (event_lanes_[type] == kNoLane) {
            event_lanes_[type] = static_cast<std::uint32_t>(event_updaters_.size());
            event_updaters_.push_back([](World& w) {
                auto* ev = w.resource_mut_unmarked<Events<T>>();
                return ev && ev->update();
            });
            event_hub_.listed.push_back(0);
        }
        // A buffer put in place by hand (or replaced) joins here, at its first use.
        if (!events) events = &init_resource<Events<T>>();
        events->join(&event_hub_, event_lanes_[type]);
        return *events;
    }
    template <class T>
    void send_event(T event) {
        add_event<T>().send(std::move(event));
    }
    // Starts a new event frame for every event type whose buffers hold events.
    void update_events() {
        auto& live = event_hub_.live;
        std::size_t kept = 0;
        for (std::uint32_t lane : live) {
            if (event_updaters_[lane](*this)) {
                live[kept++] = lane;
            } else {
                event_hub_.listed[lane] = 0;
            }
        }
        live.resize(kept);
    }
    // The count of events sent so far, of every type: while it stands still, no event reader has
    // anything new.
    const std::uint64_t* events_sent_ptr() const { return &event_hub_.sent; }

    // ---- storages and ticks ---------------------------------------------------------------------
    template <class T>
    Storage<T>& storage() {
        std::size_t index = type_index<T>();
        if (index >= storages_.size()) storages_.resize(index + 1);
        if (!storages_[index]) {
            storages_[index] = std::make_unique<Storage<T>>();
            storages_[index]->attach(&latest_write_);
        }
        return static_cast<Storage<T>&>(*storages_[index]);
    }
    template <class T>
    Storage<T>* find_storage() {
        std::size_t index = type_index<T>();
        return index < storages_.size() ? static_cast<Storage<T>*>(storages_[index].get()) : nullptr;
    }
    template <class T>
    const Storage<T>* find_storage() const {
        std::size_t index = type_index<T>();
        return index < storages_.size() ? static_cast<const Storage<T>*>(storages_[index].get()) : nullptr;
    }

    // The tick that direct writes (and command application) are stamped with.
    Tick change_tick() const { return tick_; }
    const Tick* change_tick_ptr() const { return &tick_; }
    // Hands the current tick to a system run and moves on, so that every later write counts as newer
    // than that run.
    Tick increment_change_tick() { return tick_++; }

    // Counts the resources made and dropped: what a schedule watches for its gated systems (see
    // SystemConfigs::when_inputs_change) points into resource slots, and is gathered again when it moves.
    std::uint64_t resource_generation() const { return resource_generation_; }

    // Resource slot access without marking, for the framework's own bookkeeping.
    template <class T>
    T* resource_mut_unmarked() {
        detail::ResourceSlot* slot = find_slot(type_index<T>());
        return slot ? &slot->value<T>() : nullptr;
    }

private:
    template <class T>
    T& put_resource(T value, bool main_thread_only) {
        std::size_t index = type_index<T>();
        if (index >= resources_.size()) resources_.resize(index + 1);
        auto& slot = resources_[index];
        if (slot) {
            check_thread<T>(*slot);
            slot->value<T>() = std::move(value);
            slot->ticks.changed = tick_;
            note_write(*slot);
            return slot->value<T>();
        }
        slot = std::make_unique<detail::ResourceSlot>();
        slot->box = std::make_unique<detail::TypedResourceBox<T>>(std::move(value));
        slot->ticks = ComponentTicks{tick_, tick_};
        slot->main_thread_only = main_thread_only;
        resource_order_.push_back(index);
        ++resource_generation_;
        note_write(*slot);
        return slot->value<T>();
    }
    void drop_resource(std::size_t index);
    void note_write(const detail::ResourceSlot& slot) {
        if (!slot.every_frame && latest_write_ < tick_) latest_write_ = tick_;
    }
    void collect_subtree(Entity root, std::vector<Entity>& out) const;
    void detach_from_parent(Entity child);
    void destroy_entity(Entity e);

    Entities entities_;
    std::vector<std::unique_ptr<StorageBase>> storages_;
    std::vector<std::unique_ptr<detail::ResourceSlot>> resources_;
    std::vector<std::size_t> resource_order_;  // insertion order, for teardown in reverse
    static constexpr std::uint32_t kNoLane = 0xFFFFFFFFu;
    std::vector<bool (*)(World&)> event_updaters_;  // by lane
    std::vector<std::uint32_t> event_lanes_;        // by event type index
    detail::EventHub event_hub_;
    Tick tick_ = 1;
    std::uint64_t resource_generation_ = 0;
    Tick latest_write_ = 0;
    std::thread::id main_thread_;
};

}  // namespace engine
