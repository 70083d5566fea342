/*
 * Checks that commands only record work and that the world changes when their queue is applied.
 * Some tests run systems in an `App`, where the queue is applied at ordering edges and at the end
 * of a schedule; others build a `Commands` over their own `World` and `CommandQueue` and call
 * `apply` by hand, so the state can be checked on both sides of it. The counting systems write
 * what they saw to `Seen`, whose line order is also the order the systems ran in.
 */
#include "engine/ecs/commands.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"

namespace {

using namespace engine;

struct Name {
    int id = 0;
};
struct Spawned {};
struct Seen {
    std::vector<std::string> lines;
};

void spawn_one(Commands commands) { commands.spawn(Spawned{}); }
void count_after(Query<Entity, With<Spawned>> q, ResMut<Seen> seen) {
    seen->lines.push_back("after:" + std::to_string(q.count()));
}
void count_unordered(Query<Entity, With<Spawned>> q, ResMut<Seen> seen) {
    seen->lines.push_back("unordered:" + std::to_string(q.count()));
}
void count_post(Query<Entity, With<Spawned>> q, ResMut<Seen> seen) {
    seen->lines.push_back("post:" + std::to_string(q.count()));
}

TEST(Commands, visible_after_an_ordering_edge_at_schedule_end_and_in_post_update) {
    App app;
    app.init_resource<Seen>();
    // count_unordered registered first and unordered: it runs before the spawn has been applied.
    app.add_systems(Update, count_unordered, chain(spawn_one, count_after));
    app.add_systems(PostUpdate, count_post);
    app.update();
    EXPECT_EQ(app.world().resource<Seen>()->lines, (std::vector<std::string>{"unordered:0", "after:1", "post:1"}));
}

TEST(Commands, before_and_after_edges_are_sync_points_too) {
    App app;
    app.init_resource<Seen>();
    // The reader is registered ahead of the spawner, so only the edges can put the spawn first;
    // one edge is written with `after` and the other with `before`.
    app.add_systems(Update, system(count_after).after(spawn_one), system(spawn_one).before(count_post), count_post);
    app.update();
    EXPECT_EQ(app.world().resource<Seen>()->lines, (std::vector<std::string>{"after:1", "post:1"}));
}

TEST(Commands, command_on_a_gone_entity_does_nothing_and_logs_at_debug) {
    App app;
    Entity target = app.world().spawn(Name{1});
    app.world().despawn(target);
    Entity reused = app.world().spawn(Name{2});  // same slot, new generation
    // `target` is captured with its old generation, so each command below names a dead entity
    // whose slot now belongs to `reused`.
    app.add_systems(Update, [target](Commands commands) {
        commands.entity(target).insert(Spawned{}).remove<Name>();
        commands.entity(target).despawn();
    });
    // Opened just before the update, so it holds the lines logged while the commands are applied.
    log::Capture capture;
    app.update();
    EXPECT_TRUE(app.world().is_alive(reused));
    EXPECT_FALSE(app.world().has<Spawned>(reused));
    EXPECT_TRUE(app.world().has<Name>(reused));
    EXPECT_TRUE(capture.contains_fragment(log::Level::debug, "entity " + fmt::format("{}", target) + " is gone"));
    for (const auto& line : capture.lines()) EXPECT_EQ(line.level, log::Level::debug) << line.text;
}

TEST(Commands, with_children_attaches_children_in_spawn_order_and_despawn_is_recursive) {
    World world;
    CommandQueue queue;
    Commands commands(&world, &queue);
    Entity grandchild;
    // The id is handed out while the spawn is recorded, so later commands can name the entity
    // before it exists.
    Entity root = commands.spawn(Name{0})
                      .with_children([&](ChildBuilder& b) {
                          b.spawn(Name{1});
                          b.spawn(Name{2}).with_children([&](ChildBuilder& g) { grandchild = g.spawn(Name{21}).id(); });
                          b.spawn(Name{3});
                      })
                      .id();
    EXPECT_FALSE(world.is_alive(root));  // nothing exists before the queue is applied
    queue.apply(world);

    ASSERT_TRUE(world.has<Children>(root));
    std::vector<int> ids;
    for (Entity c : *world.get<Children>(root)) ids.push_back(world.get<Name>(c)->id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(world.get<Name>(world.parent_of(grandchild))->id, 2);

    // Replacing the content of a container in one chain: the old subtree goes, the new children stay.
    commands.entity(root).despawn_descendants().with_children([](ChildBuilder& b) {
        b.spawn(Name{7});
        b.spawn(Name{8});
    });
    queue.apply(world);
    ids.clear();
    for (Entity c : *world.get<Children>(root)) ids.push_back(world.get<Name>(c)->id);
    EXPECT_EQ(ids, (std::vector<int>{7, 8}));
    // The root plus 7 and 8: the four entities of the old subtree, the grandchild among them, are
    // gone.
    EXPECT_EQ(world.entity_count(), 3u);

    commands.entity(root).despawn_descendants();
    queue.apply(world);
    // Only the descendants go; the root stays until its own `despawn` below.
    EXPECT_TRUE(world.is_alive(root));
    EXPECT_EQ(world.entity_count(), 1u);
    commands.entity(root).despawn();
    queue.apply(world);
    EXPECT_EQ(world.entity_count(), 0u);
}

TEST(Commands, resource_commands_follow_the_insertion_rules) {
    World world;
    CommandQueue queue;
    Commands commands(&world, &queue);
    world.insert_resource(1);
    // An `int` is already there, so 2 is not taken; there is no string yet, so the next one lands.
    commands.insert_resource_if_absent(2);
    commands.insert_resource_if_absent(std::string("first"));
    commands.insert_resource(3.5);
    EXPECT_EQ(*world.resource<int>(), 1);
    queue.apply(world);
    EXPECT_EQ(*world.resource<int>(), 1);
    EXPECT_EQ(*world.resource<std::string>(), "first");
    EXPECT_EQ(*world.resource<double>(), 3.5);
    commands.remove_resource<int>();
    queue.apply(world);
    EXPECT_FALSE(world.has_resource<int>());
}

}  // namespace
