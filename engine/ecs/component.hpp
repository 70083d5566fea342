#pragma once
// Component storage: one sparse set per component type. Entities and values are packed densely in
// insertion order (a removal moves the last element into the hole), so iteration is deterministic and
// never goes through a virtual call; only whole-entity operations (despawn) use the virtual interface.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ecs/change.hpp"
#include "engine/ecs/entity.hpp"

namespace engine {

namespace detail {
inline std::size_t next_type_index() {
    static std::atomic<std::size_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

template <class T>
std::string_view type_name_impl() {
    std::string_view p = __PRETTY_FUNCTION__;
    auto start = p.find("T = ");
    if (start == std::string_view::npos) return p;
    start += 4;
    auto end = p.find_first_of(";]", start);
    return p.substr(start, end - start);
}
}  // namespace detail

// A dense index per type, handed out on first use; stable for the life of the process.
template <class T>
std::size_t type_index() {
    static const std::size_t index = detail::next_type_index();
    return index;
}

// A readable type name for diagnostics.
template <class T>
std::string_view type_name() {
    static const std::string_view name = detail::type_name_impl<T>();
    return name;
}

class StorageBase {
public:
    static constexpr std::uint32_t npos = std::numeric_limits<std::uint32_t>::max();

    virtual ~StorageBase() = default;
    virtual bool remove(Entity e) = 0;
    virtual void clear() = 0;

    bool contains(Entity e) const {
        std::uint32_t i = dense_index(e);
        return i != npos;
    }
    std::uint32_t dense_index(Entity e) const {
        if (e.index() >= sparse_.size()) return npos;
        std::uint32_t i = sparse_[e.index()];
        return (i != npos && entities_[i] == e) ? i : npos;
    }
    std::size_t size() const { return entities_.size(); }
    const std::vector<Entity>& entities() const { return entities_; }
    const std::vector<ComponentTicks>& ticks() const { return ticks_; }
    ComponentTicks& ticks_at(std::uint32_t i) { return ticks_[i]; }
    // The newest tick at which any value here was changed or added; lets a Changed or Added filter
    // skip the whole storage when nothing happened since a system last ran.
    Tick latest_change() const { return latest_change_; }
    Tick latest_added() const { return latest_added_; }
    Tick* latest_change_ptr() { return &latest_change_; }
    const Tick* latest_change_ptr() const { return &latest_change_; }
    const Tick* latest_removal_ptr() const { return &latest_removal_; }
    // The newest tick at which a value was removed (a removal leaves no value to carry a tick); the
    // world stamps it.
    Tick latest_removal() const { return latest_removal_; }
    void note_removal(Tick tick) {
        if (latest_removal_ < tick) latest_removal_ = tick;
        note_world(tick);
    }
    // The world's newest write, which every change here moves too; set by the world that owns this.
    void attach(Tick* world_latest) { world_latest_ = world_latest; }

protected:
    std::vector<std::uint32_t> sparse_;
    std::vector<Entity> entities_;
    std::vector<ComponentTicks> ticks_;
    Tick latest_change_ = 0;
    Tick latest_added_ = 0;
    Tick latest_removal_ = 0;
    Tick* world_latest_ = nullptr;

    void note_world(Tick tick) {
        if (world_latest_ && *world_latest_ < tick) *world_latest_ = tick;
    }
};

template <class T>
class Storage final : public StorageBase {
public:
    // Inserts or replaces; a replacement counts as a change, a new value as added and changed.
    T& insert(Entity e, T value, Tick tick) {
        std::uint32_t i = dense_index(e);
        if (i != npos) {
            values_[i] = std::move(value);
            ticks_[i].changed = tick;
            bump(tick, false);
            return values_[i];
        }
        if (e.index() >= sparse_.size()) sparse_.resize(e.index() + 1, npos);
        sparse_[e.index()] = static_cast<std::uint32_t>(entities_.size());
        entities_.push_back(e);
        ticks_.push_back(ComponentTicks{tick, tick});
        values_.push_back(std::move(value));
        bump(tick, true);
        return values_.back();
    }

    bool remove(Entity e) override { return take(e, nullptr); }

    // Removes and hands the value out; false when the entity had none.
    bool take(Entity e, T* out) {
        std::uint32_t i = dense_index(e);
        if (i == npos) return false;
        if (out) *out = std::move(values_[i]);
        auto last = static_cast<std::uint32_t>(entities_.size() - 1);
        if (i != last) {
            entities_[i] = entities_[last];
            ticks_[i] = ticks_[last];
            values_[i] = std::move(values_[last]);
            sparse_[entities_[i].index()] = i;
        }
        entities_.pop_back();
        ticks_.pop_back();
        values_.pop_back();
        sparse_[e.index()] = npos;
        return true;
    }

    void clear() override {
        values_.clear();
        ticks_.clear();
        entities_.clear();
        sparse_.clear();
    }

    T* get(Entity e) {
        std::uint32_t i = dense_index(e);
        return i == npos ? nullptr : &values_[i];
    }
    const T* get(Entity e) const {
        std::uint32_t i = dense_index(e);
        return i == npos ? nullptr : &values_[i];
    }
    T& value_at(std::uint32_t i) { return values_[i]; }
    Mut<T> mut_at(std::uint32_t i, RunTicks run) {
        return Mut<T>(&values_[i], &ticks_[i], &latest_change_, run, world_latest_);
    }

private:
    void bump(Tick tick, bool added) {
        note_world(tick);
        if (latest_change_ < tick) latest_change_ = tick;
        if (added && latest_added_ < tick) latest_added_ = tick;
    }

    std::vector<T> values_;
};

}  // namespace engine
