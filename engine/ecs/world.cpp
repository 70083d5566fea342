/*
 * Handles the world's teardown, the dropping of resources and the entity hierarchy, whose links
 * are stored twice: a Parent on the child and a list in the parent's Children. Linking and
 * despawning go through detach_from_parent, so that both sides change together. Removal first
 * gathers a subtree's ids and only then destroys them, because destroying alters the storages the
 * walk reads.
 */
#include "engine/ecs/world.hpp"

#include <algorithm>

namespace engine {

World::World() : main_thread_(std::this_thread::get_id()) {}

World::~World() {
    // Components go first: they may hold handles that belong to a resource (a texture of a renderer).
    // Then resources in reverse insertion order, so a resource never outlives one it was built from.
    for (auto& s : storages_)
        if (s) s->clear();
    for (auto it = resource_order_.rbegin(); it != resource_order_.rend(); ++it) resources_[*it].reset();
    resource_order_.clear();
}

void World::drop_resource(std::size_t index) {
    resources_[index].reset();
    ++resource_generation_;
    // Unlike note_write, this also counts for an every-frame resource.
    if (latest_write_ < tick_) latest_write_ = tick_;
    resource_order_.erase(std::remove(resource_order_.begin(), resource_order_.end(), index), resource_order_.end());
}

void World::collect_subtree(Entity root, std::vector<Entity>& out) const {
    out.push_back(root);
    // The size is read again on each pass, so children appended here get their own turn: 1 with
    // children 2 and 3, where 2 has 4, gives 1, 2, 3, 4.
    for (std::size_t i = out.size() - 1; i < out.size(); ++i) {
        if (const Children* c = get<Children>(out[i])) out.insert(out.end(), c->list_.begin(), c->list_.end());
    }
}

void World::detach_from_parent(Entity child) {
    Parent* p = get_mut<Parent>(child);
    if (!p) return;
    if (Children* c = get_mut<Children>(p->entity_)) {
        auto& list = c->list_;
        list.erase(std::remove(list.begin(), list.end(), child), list.end());
    }
    remove<Parent>(child);
}

void World::destroy_entity(Entity e) {
    for (auto& s : storages_)
        if (s && s->remove(e)) s->note_removal(tick_);
    entities_.free(e);
}

bool World::despawn(Entity e) {
    if (!is_alive(e)) return false;
    detach_from_parent(e);
    std::vector<Entity> subtree;
    collect_subtree(e, subtree);
    for (Entity x : subtree) destroy_entity(x);
    return true;
}

void World::despawn_descendants(Entity e) {
    if (!is_alive(e)) return;
    Children* c = get_mut<Children>(e);
    if (!c) return;
    std::vector<Entity> subtree;
    for (Entity child : c->list_) collect_subtree(child, subtree);
    // The last use of c, which points into a storage that destroy_entity removes from.
    c->list_.clear();
    for (Entity x : subtree) destroy_entity(x);
}

bool World::add_child(Entity parent, Entity child) {
    if (!is_alive(parent) || !is_alive(child) || parent == child) return false;
    for (Entity up = parent; !up.is_null(); up = parent_of(up))
        if (up == child) return false;
    // Returning here keeps the child's place in the list; detaching and appending would move it to
    // the end.
    if (parent_of(child) == parent) return true;
    detach_from_parent(child);
    if (!has<Children>(parent)) insert(parent, Children{});
    get_mut<Children>(parent)->list_.push_back(child);
    insert(child, Parent(parent));
    return true;
}

}  // namespace engine
