/*
 * Checks the store of entities, components and resources by calling it directly, without queued
 * commands. The tests follow three rules through it: an id stops working once its entity is gone,
 * resources are kept one per type and torn down in a fixed order, and parent and child links stay
 * consistent when either side moves or goes. Recorder types with logging destructors make the
 * teardown order visible.
 */
#include "engine/ecs/world.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/app.hpp"

namespace {

using namespace engine;

struct Position {
    int x = 0;
};
struct Marker {};

TEST(World, stale_id_never_reaches_the_entity_that_reuses_its_slot) {
    World world;
    Entity first = world.spawn(Position{1});
    ASSERT_TRUE(world.despawn(first));
    Entity second = world.spawn(Position{2});

    EXPECT_EQ(first.index(), second.index());  // the slot is reused ...
    EXPECT_NE(first, second);                  // ... under a new generation
    EXPECT_FALSE(world.is_alive(first));
    // Calls through the old id have to miss, since a lookup by index alone would find `second`.
    EXPECT_EQ(world.get<Position>(first), nullptr);
    EXPECT_FALSE(world.insert(first, Marker{}));
    EXPECT_FALSE(world.has<Marker>(second));
    EXPECT_FALSE(world.despawn(first));
    EXPECT_TRUE(world.is_alive(second));
    EXPECT_FALSE(world.is_alive(Entity::null()));
}

TEST(World, holds_move_only_components_and_zero_size_markers) {
    World world;
    // A `unique_ptr` cannot be copied, so the component has to be moved in here and moved out
    // again by `remove` below.
    Entity e = world.spawn(std::make_unique<int>(7), Marker{});
    EXPECT_TRUE(world.has<Marker>(e));
    ASSERT_NE(world.get<std::unique_ptr<int>>(e), nullptr);
    EXPECT_EQ(**world.get<std::unique_ptr<int>>(e), 7);

    auto taken = world.remove<std::unique_ptr<int>>(e);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(**taken, 7);
    EXPECT_FALSE(world.has<std::unique_ptr<int>>(e));
    EXPECT_FALSE(world.remove<std::unique_ptr<int>>(e).has_value());
}

TEST(World, resource_insertion_rules) {
    struct Case {
        const char* name;
        void (*second)(World&);
        // 1 when the old value has to survive the second insertion, 0 when the new one replaces
        // it.
        int expected;
    };
    const Case cases[] = {
        {"insert replaces", [](World& w) { w.insert_resource(std::string("new")); }, 0},
        {"insert-if-absent leaves the existing value",
         [](World& w) { w.insert_resource_if_absent(std::string("new")); }, 1},
        {"init leaves the existing value", [](World& w) { w.init_resource<std::string>(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.insert_resource(std::string("old"));
        c.second(world);
        ASSERT_NE(world.resource<std::string>(), nullptr);
        EXPECT_EQ(*world.resource<std::string>(), c.expected == 1 ? "old" : "new");
    }

    World world;
    EXPECT_EQ(world.resource<int>(), nullptr);
    world.insert_resource_if_absent(5);
    EXPECT_EQ(*world.resource<int>(), 5);
    EXPECT_EQ(world.remove_resource<int>(), std::optional<int>(5));
    EXPECT_FALSE(world.has_resource<int>());
    EXPECT_FALSE(world.remove_resource<int>().has_value());
}

struct TeardownLog {
    std::vector<std::string> order;
};

// `N` makes each recorder a distinct type and so a resource of its own, as the world keeps one per
// type.
template <int N>
struct Recorder {
    std::shared_ptr<TeardownLog> log;
    Recorder(std::shared_ptr<TeardownLog> l) : log(std::move(l)) {}
    // Moving empties the source's `log`, so a moved-from recorder is destroyed in silence and only
    // the last holder writes a line.
    Recorder(Recorder&& o) noexcept = default;
    Recorder& operator=(Recorder&& o) noexcept = default;
    ~Recorder() {
        if (log) log->order.push_back("resource " + std::to_string(N));
    }
};

// Logs by the same rule as `Recorder`, but is used as a component.
struct ComponentRecorder {
    std::shared_ptr<TeardownLog> log;
    ComponentRecorder(std::shared_ptr<TeardownLog> l) : log(std::move(l)) {}
    ComponentRecorder(ComponentRecorder&&) noexcept = default;
    ComponentRecorder& operator=(ComponentRecorder&&) noexcept = default;
    ~ComponentRecorder() {
        if (log) log->order.push_back("component");
    }
};

TEST(World, app_end_destroys_components_then_resources_in_reverse_insertion_order) {
    auto log = std::make_shared<TeardownLog>();
    {
        App app;
        app.insert_resource(Recorder<1>(log));
        app.insert_non_send_resource(Recorder<2>(log));
        app.insert_resource(Recorder<3>(log));
        app.world().spawn(ComponentRecorder(log));
        app.update();
        // Replacing a resource keeps its place in the order.
        app.insert_resource(Recorder<1>(log));
        // Drops whatever the replacement logged, so the list holds the teardown alone.
        log->order.clear();
    }
    // `Recorder<1>` was inserted again after 3 but still goes last, since it kept its first place.
    EXPECT_EQ(log->order, (std::vector<std::string>{"component", "resource 3", "resource 2", "resource 1"}));
}

TEST(WorldDeathTest, main_thread_only_resource_reached_from_another_thread_is_fatal) {
    // The body below starts a thread; this style runs it in a freshly started test process and not
    // in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The world is built inside the body, so the main thread of the child process is the one that
    // inserts the resource.
    EXPECT_DEATH(
        {
            World world;
            world.insert_non_send_resource(3);
            std::thread t([&] { (void)world.resource<int>(); });
            t.join();
        },
        "main-thread-only resource");
}

TEST(Hierarchy, despawn_takes_the_subtree_and_detaches_from_the_parent) {
    World world;
    Entity root = world.spawn(Marker{});
    Entity a = world.spawn(Position{1});
    Entity b = world.spawn(Position{2});
    Entity a1 = world.spawn(Position{3});
    ASSERT_TRUE(world.add_child(root, a));
    ASSERT_TRUE(world.add_child(root, b));
    ASSERT_TRUE(world.add_child(a, a1));
    EXPECT_EQ(world.get<Children>(root)->list(), (std::vector<Entity>{a, b}));
    EXPECT_EQ(world.parent_of(a1), a);

    world.despawn(a);
    EXPECT_FALSE(world.is_alive(a));
    EXPECT_FALSE(world.is_alive(a1));
    // `a` also leaves its parent's list; a dead id left there would be handed to code that walks
    // the children.
    EXPECT_EQ(world.get<Children>(root)->list(), (std::vector<Entity>{b}));

    world.despawn_descendants(root);
    EXPECT_TRUE(world.is_alive(root));
    EXPECT_FALSE(world.is_alive(b));
    // The root keeps its `Children` component, now with an empty list.
    EXPECT_TRUE(world.get<Children>(root)->empty());
    EXPECT_EQ(world.entity_count(), 1u);
}

TEST(Hierarchy, add_child_moves_between_parents_and_refuses_cycles) {
    World world;
    Entity p1 = world.spawn(Marker{});
    Entity p2 = world.spawn(Marker{});
    Entity c = world.spawn(Marker{});
    world.add_child(p1, c);
    world.add_child(p2, c);
    EXPECT_TRUE(world.get<Children>(p1)->empty());
    EXPECT_EQ(world.get<Children>(p2)->list(), (std::vector<Entity>{c}));
    EXPECT_EQ(world.parent_of(c), p2);

    // Putting p2 under `c` would close a loop from p2 to `c` and back, and a walk down the subtree
    // would not end.
    EXPECT_FALSE(world.add_child(c, p2));  // p2 is c's parent
    EXPECT_FALSE(world.add_child(c, c));
    EXPECT_EQ(world.parent_of(p2), Entity::null());
}

}  // namespace
