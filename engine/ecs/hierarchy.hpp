#pragma once
// Parent and ordered children. Both sides are kept by the world (World::add_child, the commands'
// with_children and despawn); systems read them through queries.
#include <cstddef>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine {

class World;

class Parent {
public:
    explicit Parent(Entity e) : entity_(e) {}
    Entity get() const { return entity_; }
    bool operator==(const Parent&) const = default;

private:
    friend class World;
    Entity entity_;
};

class Children {
public:
    Children() = default;
    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }
    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    Entity operator[](std::size_t i) const { return list_[i]; }
    const std::vector<Entity>& list() const { return list_; }
    bool operator==(const Children&) const = default;

private:
    friend class World;
    std::vector<Entity> list_;
};

}  // namespace engine
