#pragma once
// Deferred world changes. A system queues commands; the schedule applies them at its end, after
// each set of state entry/exit systems, and at a sync point before a system explicitly ordered after
// the one that queued them. A command aimed at an entity that is gone by then does nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

// Commands are kept in a reusable arena: after the first frames, queueing allocates nothing.
class CommandQueue {
public:
    CommandQueue() = default;
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;
    CommandQueue(CommandQueue&& o) noexcept
        : blocks_(std::move(o.blocks_)), entries_(std::move(o.entries_)), current_(o.current_) {
        o.entries_.clear();
    }
    CommandQueue& operator=(CommandQueue&&) = delete;
    ~CommandQueue() { drop_all(); }

    template <class F>
    void push(F&& fn) {
        using Fn = std::decay_t<F>;
        void* place = allocate(sizeof(Fn), alignof(Fn));
        ::new (place) Fn(std::forward<F>(fn));
        entries_.push_back(Entry{place, [](void* obj, World* world) {
                                     Fn* f = static_cast<Fn*>(obj);
                                     if (world) (*f)(*world);
                                     f->~Fn();
                                 }});
    }
    // Applies in queued order; commands queued while applying run in the same pass.
    void apply(World& world) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry e = entries_[i];
            e.run(e.object, &world);
        }
        entries_.clear();
        reset_arena();
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        void* object;
        void (*run)(void* object, World* world);  // a null world only destroys
    };
    struct Block {
        std::unique_ptr<std::byte[]> data;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    static constexpr std::size_t kBlockSize = 16 * 1024;

    void* allocate(std::size_t size, std::size_t align) {
        for (; current_ < blocks_.size(); ++current_) {
            if (void* p = carve(blocks_[current_], size, align)) return p;
        }
        Block b;
        b.size = std::max(kBlockSize, size + align);
        b.data = std::make_unique<std::byte[]>(b.size);
        blocks_.push_back(std::move(b));
        current_ = blocks_.size() - 1;
        return carve(blocks_.back(), size, align);
    }
    static void* carve(Block& b, std::size_t size, std::size_t align) {
        auto base = reinterpret_cast<std::uintptr_t>(b.data.get());
        std::uintptr_t start = (base + b.used + align - 1) & ~(std::uintptr_t(align) - 1);
        if (start + size > base + b.size) return nullptr;
        b.used = start + size - base;
        return reinterpret_cast<void*>(start);
    }
    void reset_arena() {
        for (auto& b : blocks_) b.used = 0;
        current_ = 0;
    }
    void drop_all() {
        for (Entry e : entries_) e.run(e.object, nullptr);
        entries_.clear();
    }

    std::vector<Block> blocks_;
    std::vector<Entry> entries_;
    std::size_t current_ = 0;
};

namespace detail {
inline bool entity_gone(World& w, Entity e, const char* what) {
    if (w.is_alive(e)) return false;
    log::debug("{} ignored: entity {} is gone", what, e);
    return true;
}
}  // namespace detail

class ChildBuilder;

class EntityCommands {
public:
    EntityCommands(World* world, CommandQueue* queue, Entity e) : world_(world), queue_(queue), entity_(e) {}

    Entity id() const { return entity_; }

    template <Component... Cs>
    EntityCommands& insert(Cs... components) {
        queue_->push([e = entity_, ... cs = std::move(components)](World& w) mutable {
            if (!detail::entity_gone(w, e, "insert")) w.insert(e, std::move(cs)...);
        });
        return *this;
    }
    template <class T>
    EntityCommands& remove() {
        queue_->push([e = entity_](World& w) {
            if (!detail::entity_gone(w, e, "remove")) w.remove<T>(e);
        });
        return *this;
    }
    // Despawns the entity with all its descendants.
    void despawn() {
        queue_->push([e = entity_](World& w) {
            if (!detail::entity_gone(w, e, "despawn")) w.despawn(e);
        });
    }
    EntityCommands& despawn_descendants() {
        queue_->push([e = entity_](World& w) {
            if (!detail::entity_gone(w, e, "despawn_descendants")) w.despawn_descendants(e);
        });
        return *this;
    }
    EntityCommands& add_child(Entity child) {
        queue_->push([e = entity_, child](World& w) {
            if (!detail::entity_gone(w, e, "add_child") && !detail::entity_gone(w, child, "add_child"))
                w.add_child(e, child);
        });
        return *this;
    }
    // Spawns children inside the scope; they are attached in the order they are spawned.
    template <class F>
    EntityCommands& with_children(F&& build);

private:
    World* world_;
    CommandQueue* queue_;
    Entity entity_;
};

class Commands {
public:
    Commands(World* world, CommandQueue* queue) : world_(world), queue_(queue) {}

    // The id is valid at once; the entity and its components exist once the commands are applied.
    template <Component... Cs>
    EntityCommands spawn(Cs... components) {
        Entity e = world_->reserve_entity();
        queue_->push([e, ... cs = std::move(components)](World& w) mutable {
            if (w.activate_reserved(e)) w.insert(e, std::move(cs)...);
        });
        return EntityCommands(world_, queue_, e);
    }
    EntityCommands entity(Entity e) { return EntityCommands(world_, queue_, e); }

    template <class T>
    void insert_resource(T value) {
        queue_->push([v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
    }
    // Inserts only when absent: an existing value is left unchanged.
    template <class T>
    void insert_resource_if_absent(T value) {
        queue_->push([v = std::move(value)](World& w) mutable { w.insert_resource_if_absent(std::move(v)); });
    }
    template <class T>
    void init_resource() {
        queue_->push([](World& w) { w.init_resource<T>(); });
    }
    template <class T>
    void remove_resource() {
        queue_->push([](World& w) { w.remove_resource<T>(); });
    }
    // Runs arbitrary code against the world when the commands are applied.
    template <class F>
    void add(F&& fn) {
        queue_->push(std::forward<F>(fn));
    }

private:
    friend class ChildBuilder;
    World* world_;
    CommandQueue* queue_;
};

class ChildBuilder {
public:
    ChildBuilder(World* world, CommandQueue* queue, Entity parent) : commands_(world, queue), parent_(parent) {}

    template <Component... Cs>
    EntityCommands spawn(Cs... components) {
        EntityCommands child = commands_.spawn(std::move(components)...);
        commands_.queue_->push([p = parent_, c = child.id()](World& w) {
            if (!detail::entity_gone(w, p, "with_children") && w.is_alive(c)) w.add_child(p, c);
        });
        return child;
    }
    Entity parent() const { return parent_; }

private:
    Commands commands_;
    Entity parent_;
};

template <class F>
EntityCommands& EntityCommands::with_children(F&& build) {
    ChildBuilder builder(world_, queue_, entity_);
    std::forward<F>(build)(builder);
    return *this;
}

}  // namespace engine
