#pragma once
// Entity ids with generations: a despawned id never names the entity that later reuses its slot.
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <fmt/format.h>

namespace engine {

class Entity {
public:
    constexpr Entity() = default;
    constexpr Entity(std::uint32_t index, std::uint32_t generation) : index_(index), generation_(generation) {}

    // An id that never names a live entity.
    static constexpr Entity null() { return Entity(); }

    constexpr std::uint32_t index() const { return index_; }
    constexpr std::uint32_t generation() const { return generation_; }
    constexpr bool is_null() const { return generation_ == 0; }
    constexpr std::uint64_t bits() const { return (std::uint64_t{generation_} << 32) | index_; }

    friend constexpr bool operator==(Entity, Entity) = default;
    friend constexpr auto operator<=>(Entity a, Entity b) { return a.bits() <=> b.bits(); }

private:
    std::uint32_t index_ = 0;
    // Generation 0 is reserved for the null id, so a default-constructed Entity is never alive.
    std::uint32_t generation_ = 0;
};

// Allocates entity slots. Freed slots are reused last-in first-out with a bumped generation; a slot
// whose generation would wrap is retired for good.
class Entities {
public:
    // A fresh id that is not alive yet (commands reserve ids before they exist in the world).
    Entity reserve() {
        if (!free_.empty()) {
            std::uint32_t index = free_.back();
            free_.pop_back();
            return Entity(index, slots_[index].generation);
        }
        auto index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(Slot{1, false});
        return Entity(index, 1);
    }

    // Makes a reserved id alive; false when it is not the current id of its slot.
    bool activate(Entity e) {
        if (e.index() >= slots_.size()) return false;
        Slot& s = slots_[e.index()];
        if (s.generation != e.generation() || s.alive) return false;
        s.alive = true;
        ++alive_count_;
        return true;
    }

    Entity allocate() {
        Entity e = reserve();
        activate(e);
        return e;
    }

    bool is_alive(Entity e) const {
        return e.index() < slots_.size() && slots_[e.index()].alive && slots_[e.index()].generation == e.generation();
    }

    // Frees a live id; false when it was not alive.
    bool free(Entity e) {
        if (!is_alive(e)) return false;
        Slot& s = slots_[e.index()];
        s.alive = false;
        --alive_count_;
        if (s.generation == std::numeric_limits<std::uint32_t>::max()) return true;  // retired
        ++s.generation;
        free_.push_back(e.index());
        return true;
    }

    std::size_t alive_count() const { return alive_count_; }
    std::size_t slot_count() const { return slots_.size(); }
    // The live entity in a slot, or null.
    Entity at_slot(std::size_t index) const {
        const Slot& s = slots_[index];
        return s.alive ? Entity(static_cast<std::uint32_t>(index), s.generation) : Entity::null();
    }

private:
    struct Slot {
        std::uint32_t generation;
        bool alive;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::size_t alive_count_ = 0;
};

}  // namespace engine

template <>
struct std::hash<engine::Entity> {
    std::size_t operator()(engine::Entity e) const noexcept { return std::hash<std::uint64_t>{}(e.bits()); }
};

template <>
struct fmt::formatter<engine::Entity> : fmt::formatter<std::string_view> {
    auto format(engine::Entity e, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "{}v{}", e.index(), e.generation());
    }
};
